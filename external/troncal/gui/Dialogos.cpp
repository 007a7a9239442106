#include "Dialogos.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
std::unique_ptr<TDialogos> &servicio()
{
    static std::unique_ptr<TDialogos> s = std::make_unique<TDialogos>();
    return s;
}
} // namespace

TDialogos::~TDialogos() = default;

void TDialogos::mensaje(const QString &texto, QWidget *padre)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), texto, QMessageBox::Ok, padre);
    box.exec();
}

bool TDialogos::confirma(const QString &texto, QWidget *padre)
{
    QMessageBox box(QMessageBox::Question, QString(), texto, QMessageBox::Ok | QMessageBox::Cancel, padre);
    return box.exec() == QMessageBox::Ok;
}

QString TDialogos::abreArchivo(const QString &titulo, const QString &filtro, QWidget *padre)
{
    return QFileDialog::getOpenFileName(padre, titulo, QString(), filtro);
}

QString TDialogos::guardaArchivo(const QString &titulo, const QString &filtro, QWidget *padre)
{
    return QFileDialog::getSaveFileName(padre, titulo, QString(), filtro);
}

QString TDialogos::abreCarpeta(const QString &titulo, QWidget *padre)
{
    return QFileDialog::getExistingDirectory(padre, titulo);
}

TDialogos &TDialogos::actual()
{
    return *servicio();
}

void TDialogos::instala(std::unique_ptr<TDialogos> nuevo)
{
    servicio() = nuevo ? std::move(nuevo) : std::make_unique<TDialogos>();
}

void TDialogosGrabados::mensaje(const QString &texto, QWidget *)
{
    mensajes.append(texto);
}

bool TDialogosGrabados::confirma(const QString &texto, QWidget *)
{
    confirmaciones.append(texto);
    return m_confirmaciones.isEmpty() ? false : m_confirmaciones.takeFirst();
}

QString TDialogosGrabados::abreArchivo(const QString &, const QString &filtro, QWidget *)
{
    filtros.append(filtro);
    return m_archivos.isEmpty() ? QString() : m_archivos.takeFirst();
}

QString TDialogosGrabados::guardaArchivo(const QString &titulo, const QString &filtro, QWidget *padre)
{
    return abreArchivo(titulo, filtro, padre);
}

QString TDialogosGrabados::abreCarpeta(const QString &, QWidget *)
{
    return m_archivos.isEmpty() ? QString() : m_archivos.takeFirst();
}

TDialogosGrabados &instalaDialogosGrabados()
{
    auto grabados = std::make_unique<TDialogosGrabados>();
    auto &ref = *grabados;
    TDialogos::instala(std::move(grabados));
    return ref;
}
