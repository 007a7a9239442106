/*
 * Implements the shared error types: the base stores its QString message as the std::runtime_error
 * text, and each subclass reports its own name through the virtual nombreClase.
 */
#include "Errores.h"

// toStdString encodes the message as UTF-8, which is how mensaje() reads what() back.
TError::TError(const QString &mensaje) : std::runtime_error(mensaje.toStdString()) {}
TError::~TError() = default;
QString TError::nombreClase() const
{
    return QStringLiteral("TError");
}

EResNotFound::~EResNotFound() = default;
QString EResNotFound::nombreClase() const
{
    return QStringLiteral("EResNotFound");
}

EInvalidCast::~EInvalidCast() = default;
QString EInvalidCast::nombreClase() const
{
    return QStringLiteral("EInvalidCast");
}

EConvertError::~EConvertError() = default;
QString EConvertError::nombreClase() const
{
    return QStringLiteral("EConvertError");
}
