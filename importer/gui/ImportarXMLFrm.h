#pragma once
#include "ImportacionXML.h"

#include <QDialog>

#include <memory>

class TConteoArchivos;
class TFicheralLocalFrm;
class TImportarXMLHilo;

namespace Ui {
class ImportarXMLFrm;
}

// The XML import dialog: the data face asks for an e-mail and password (the
// owner of each new company, and a user of each registered one the import
// stores into) and a folder; the progress face counts the files, then shows the
// import's progress until it ends with "Proceso Terminado".
class TImportarXMLFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TImportarXMLFrm(TFicheralLocalFrm &registro, QWidget *parent = nullptr);
    ~TImportarXMLFrm() override;

    void initDatosXML();
    void initProgresoXML();

    // What the last run did (for tests and the log).
    const TResumenImportacion &ultimoResumen() const { return m_resumen; }

public slots:
    // Ignored while counting or importing: neither can be cancelled.
    void reject() override;

signals:
    // The worker has ended and "Proceso Terminado" was shown with the summary.
    void importacionTerminada();

private:
    void FormCreate();
    void BtAceptarClick();
    void BtCancelarClick();
    void validaDatosXML();
    void seleccionaDirectorio();
    void iniciaImportacion();
    void terminaImportacion();
    void muestraConteo(int contador);
    void muestraAvance(int contador);

    TFicheralLocalFrm &m_registro;
    QString directorio;
    QString m_correo; // the e-mail as the import takes it (TImportacionXML::correoDelTitular)
    TConteoArchivos *m_conteo = nullptr;
    TImportarXMLHilo *m_hilo = nullptr;
    TResumenImportacion m_resumen;
    QString m_bienvenida; // the welcome text with MARCA_SUST still in it

    std::unique_ptr<Ui::ImportarXMLFrm> ui;
};
