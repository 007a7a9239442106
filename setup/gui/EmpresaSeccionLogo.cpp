/*
 * Shows the company logo in a fixed 170x85 label and lets an administrator pick an image file to
 * store as the new logo. Picking only previews the file and remembers its path in nombreArchivo.
 * Saving rereads the file, checks that it decodes as an image, and stores it through
 * ConfiguraEmpresa. It then replaces the session company with the stored copy and emits
 * empresaCambiada. inicializa forgets any pending path.
 */
#include "EmpresaSeccionLogo.h"

#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Dialogos.h"
#include "EmpresaControles.h"
#include "Sistema.h"
#include "UtileriasGui.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>

using namespace Constantes;
using namespace EmpresaControles;

namespace {

// Returns the whole file contents, or an empty array when the file cannot be opened; the caller
// treats empty as unreadable.
QByteArray bytesDe(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEmpresaSeccionLogo::TEmpresaSeccionLogo(QWidget *parent) : QWidget(parent)
{
    auto *g = new QGridLayout(this);
    g->setContentsMargins(0, 4, 0, 8);
    ImgLogoNegocio = new QLabel(this);
    ImgLogoNegocio->setObjectName(QStringLiteral("ImgLogoNegocio"));
    ImgLogoNegocio->setFixedSize(170, 85);
    // Scaled contents stretch any image to 170x85, so the preview does not keep the picture's
    // proportions.
    ImgLogoNegocio->setScaledContents(true);
    g->addWidget(ImgLogoNegocio, 0, 0, 3, 1);
    g->addWidget(etiqueta(QStringLiteral("Tamaño en pixeles preferido 170x80"), this, 11, false, RS_COLORTEXTO), 0, 1);
    g->addWidget(etiqueta(QStringLiteral("Tamaño máximo"), this, 11, false, RS_COLORTEXTO), 1, 1);
    auto *elegir = boton(QStringLiteral("Imagen de Negocio"), this, "BtPerfil");
    connect(elegir, &QPushButton::clicked, this, &TEmpresaSeccionLogo::BtPerfilClick);
    auto *guardar = boton(QStringLiteral("Guardar"), this, "BtGuardarNegocio");
    connect(guardar, &QPushButton::clicked, this, &TEmpresaSeccionLogo::BtGuardarNegocioClick);
    auto *botones = new QHBoxLayout;
    botones->addWidget(elegir);
    botones->addWidget(guardar);
    botones->addStretch();
    g->addLayout(botones, 3, 0, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(4, 1);
}

void TEmpresaSeccionLogo::inicializa()
{
    const QByteArray logo = Sistema::Negocio ? Sistema::Negocio->getLogonegocio() : QByteArray();
    QPixmap imagen;
    // Stored bytes that are empty and bytes that fail to decode both fall back to the default
    // picture.
    if (!logo.isEmpty() && imagen.loadFromData(logo))
        ImgLogoNegocio->setPixmap(imagen);
    else
        cargaImagen(IMG_EMPRESA_DEFAULT, ImgLogoNegocio, Sistema::exePath);
    nombreArchivo.clear();
}

void TEmpresaSeccionLogo::BtPerfilClick()
{
    if (!administra())
        return;
    const QString ruta = TDialogos::actual().abreArchivo(
        QStringLiteral("Imagen de Negocio"), QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif)"), this);
    if (ruta.isEmpty())
        return;
    // The path is kept even when the preview fails to load; the save step then rejects bytes that
    // do not decode.
    nombreArchivo = ruta;
    QPixmap imagen;
    if (imagen.load(ruta))
        ImgLogoNegocio->setPixmap(imagen);
}

void TEmpresaSeccionLogo::BtGuardarNegocioClick()
{
    // With no pending file, or a path that is not a regular file, the click does nothing and shows
    // no message.
    if (nombreArchivo.isEmpty() || !QFileInfo(nombreArchivo).isFile() || !Sistema::Negocio || !Sistema::Conexion)
        return;
    const QByteArray bytes = bytesDe(nombreArchivo);
    // What cannot be shown as a logo is not stored as one.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        muestraMensaje(QStringLiteral("No se pudo leer la imagen ") + nombreArchivo, MSG_ERROR);
        return;
    }
    if (!administra())
        return;
    std::unique_ptr<TNegocio> guardado;
    try {
        guardado = ConfiguraEmpresa::guardaLogo(*Sistema::Negocio, bytes, modificador(), *Sistema::Conexion);
    } catch (const std::exception &e) {
        muestraMensaje(QString::fromUtf8(e.what()), MSG_ERROR);
        return;
    }
    // The session company is swapped for the object returned by the save, so the other sections
    // read the new logo from it.
    Sistema::Negocio = std::move(guardado);
    muestraMensaje(INFORMACION_GUARDADA_EXITO, MSG_INFORMATION);
    // Clearing the path makes another click on Guardar do nothing until a new file is chosen.
    nombreArchivo.clear();
    emit empresaCambiada();
}
