#include "Dialogos.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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
    // Messages carry names, paths and answers from outside: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TDialogos::confirma(const QString &texto, QWidget *padre, bool cancelarPorDefecto)
{
    QMessageBox box(QMessageBox::Question, QString(), texto, QMessageBox::Ok | QMessageBox::Cancel, padre);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(cancelarPorDefecto ? QMessageBox::Cancel : QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> TDialogos::pideContrasena(const QString &texto, QWidget *padre)
{
    QDialog dialogo(padre);
    dialogo.setObjectName(QStringLiteral("DlgContrasena"));
    auto *capa = new QVBoxLayout(&dialogo);
    auto *leyenda = new QLabel(texto, &dialogo);
    leyenda->setTextFormat(Qt::PlainText);
    leyenda->setWordWrap(true);
    capa->addWidget(leyenda);
    auto *campo = new QLineEdit(&dialogo);
    campo->setObjectName(QStringLiteral("EdContrasena"));
    campo->setEchoMode(QLineEdit::Password);
    capa->addWidget(campo);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    QPushButton *aceptar = botones->button(QDialogButtonBox::Ok);
    QPushButton *cancelar = botones->button(QDialogButtonBox::Cancel);
    aceptar->setText(QStringLiteral("Aceptar"));
    aceptar->setAutoDefault(false);
    cancelar->setText(QStringLiteral("Cancelar"));
    cancelar->setDefault(true);
    QObject::connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    QObject::connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    capa->addWidget(botones);
    if (dialogo.exec() != QDialog::Accepted)
        return std::nullopt;
    return campo->text();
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

bool TDialogosGrabados::confirma(const QString &texto, QWidget *, bool cancelarPorDefecto)
{
    confirmaciones.append(texto);
    if (cancelarPorDefecto)
        confirmacionesCancelables.append(texto);
    return m_confirmaciones.isEmpty() ? false : m_confirmaciones.takeFirst();
}

std::optional<QString> TDialogosGrabados::pideContrasena(const QString &texto, QWidget *)
{
    peticiones.append(texto);
    return m_contrasenas.isEmpty() ? std::nullopt : m_contrasenas.takeFirst();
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
