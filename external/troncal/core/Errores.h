#pragma once
#include <QString>
#include <stdexcept>

// Errors that cross package boundaries. They are defined here, in the shared
// run time, so that a package and its host agree on their type.
class TError : public std::runtime_error
{
public:
    explicit TError(const QString &mensaje);
    ~TError() override;
    QString mensaje() const { return QString::fromUtf8(what()); }
    virtual QString nombreClase() const;
};

// An item asked for by name is not among a package's resources.
class EResNotFound : public TError
{
public:
    using TError::TError;
    ~EResNotFound() override;
    QString nombreClase() const override;
};

// An instance is not of the kind the caller needs (a package class that is not a window).
class EInvalidCast : public TError
{
public:
    using TError::TError;
    ~EInvalidCast() override;
    QString nombreClase() const override;
};

// A date or number in text does not have the expected layout.
class EConvertError : public TError
{
public:
    using TError::TError;
    ~EConvertError() override;
    QString nombreClase() const override;
};
