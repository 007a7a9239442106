#pragma once
#include <QString>
#include <QWidget>

class QLabel;

// "Imagen del Negocio": the company's logo, a new one chosen and then stored.
class TEmpresaSeccionLogo : public QWidget
{
    Q_OBJECT
public:
    explicit TEmpresaSeccionLogo(QWidget *parent);

    // The stored logo, or the default picture; no file chosen.
    void inicializa();

signals:
    void empresaCambiada();

private:
    void BtPerfilClick();
    void BtGuardarNegocioClick();

    QLabel *ImgLogoNegocio = nullptr;
    // The picture chosen and not yet stored.
    QString nombreArchivo;
};
