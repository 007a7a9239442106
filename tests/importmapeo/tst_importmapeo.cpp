/*
 * Imports electronic invoices (CFDI 3.2, 3.3 and 4.0 XML files, including payroll and payment
 * receipts) into a fresh company database and checks what was stored by reading it back as text.
 * Table-driven rows pair a file with an SQL query and the expected text. almacena builds a new
 * database with nuevaBase, imports with importa and compares the result of consulta, and it
 * reimports only when the file changes from the previous row. The connection, the company, the
 * shared import context and the name of the loaded file persist across rows and tests. Other slots
 * check stored bytes, paging of recent documents, reuse of stored rows, rollback on failed
 * conversions, payments 2.0 and an existing employee.
 */
#include "Cfdv33.h"
#include "Cfdv40.h"
#include "GuardaPagos.h"
#include "MapeoNomina.h"
#include "Pagos.h"
#include "ResourceStream.h"
#include "SaveComprobante.h"
#include "Settings.h"
#include "Sistema.h"
#include "Soporte.h"
#include "Utilerias.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Resolves a data file name to a path. Two names live beside the test sources, one of them one
// folder up under "xml". Any other name, including one with a subfolder such as "unstamped/…", is
// looked up under "cfdi/" through Soporte::datos.
QString fixture(const QString &nombre)
{
    if (nombre == QLatin1String("documento32.xml"))
        return QStringLiteral(IMPORTMAPEO_DATOS "/../xml/documento32.xml");
    if (nombre == QLatin1String("bordes32.xml"))
        return QStringLiteral(IMPORTMAPEO_DATOS "/bordes32.xml");
    return Soporte::datos(QStringLiteral("cfdi/") + nombre);
}

// Returns the whole file, or an empty array when it cannot be opened. Callers treat empty as
// failure, so an existing but empty file is rejected the same way.
QByteArray leeArchivo(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What each query reads back, one text per row: columns joined by "|", rows by ";".
const QString CABECERA = QStringLiteral(
    "SELECT SERIE, FOLIO, CAST(SUBTOTAL AS VARCHAR(40)), CAST(TOTAL AS VARCHAR(40)), CAST(DESCUENTOGENERAL AS "
    "VARCHAR(40)), "
    "MONEDA, CAST(TIPODECAMBIO AS VARCHAR(40)), CAST(VERSION AS VARCHAR(20)), TIPOCOMPROBANTE, CATEGORIACOMPROBANTE, "
    "UUID, "
    "CAST(FECHATIMBRADO AS VARCHAR(30)), CAST(FECHACREACION AS VARCHAR(30)), ESTATUS, RFCRECEPTOR, LUGAREXPEDICION, "
    "NUMEROCUENTAPAGO, PATHXML, CAST(FECHACANCELACION AS VARCHAR(30)), IDNEGOCIOFK FROM COMPROBANTE");
// Both joins are LEFT so a document without a payment form or method still gives its row, with
// NULL in that column: the edge-case file reads "NULL|PUE".
const QString PAGO = QStringLiteral(
    "SELECT F.DESCRIPCION, M.CODIGO FROM COMPROBANTE C LEFT JOIN FORMAPAGO F ON F.IDFORMAPAGO = C.IDFORMAPAGOFK "
    "LEFT JOIN METODOPAGO M ON M.IDMETODOPAGO = C.IDMETODOPAGOFK");
// Inner joins: a document whose client lacks fiscal data or a person returns no row at all. A
// missing surname reads NULL, and the name column repeats the business name in the stored rows.
const QString CLIENTE = QStringLiteral(
    "SELECT D.RFC, D.RAZON, P.NOMBRE, P.APELLIDOPATERNO, CL.STATUS, CL.IDNEGOCIOFK FROM COMPROBANTE C "
    "JOIN CLIENTE CL ON CL.IDCLIENTE = C.IDCLIENTEFK JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = CL.IDDATOSFISCALESFK "
    "JOIN PERSONA P ON P.IDPERSONA = CL.IDPERSONAFK");
// The client's delivery address, which is also that of its fiscal data and person.
const QString DIRECCION = QStringLiteral(
    "SELECT A.CALLE, A.NOEXTERIOR, A.NOINTERIOR, A.COLONIA, A.REFERENCIA, A.PAIS, A.ESTADO, A.MUNICIPIO, A.LOCALIDAD, "
    "CP.CP "
    "FROM CLIENTE CL JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = CL.IDDATOSFISCALESFK "
    "JOIN PERSONA P ON P.IDPERSONA = CL.IDPERSONAFK AND P.IDDIRECCIONFK = D.IDDIRECCIONFK "
    "JOIN DIRECCION A ON A.IDDIRECCION = CL.IDDIRECCIONENVIOFK AND A.IDDIRECCION = D.IDDIRECCIONFK "
    "LEFT JOIN CODIGOPOSTAL CP ON CP.IDCODIGOPOSTAL = A.IDCODIGOPOSTALFK");
// Reads the whole table unordered, so it is only compared where a single postal code is expected.
const QString CODIGOPOSTAL = QStringLiteral("SELECT CP, ESTADO, MUNICIPIO, LOCALIDAD FROM CODIGOPOSTAL");
// The last column reads 'empresa' only when the concept belongs to the document's company,
// otherwise NULL. The unit join is LEFT, so a line without a unit keeps its row with a NULL unit
// name. Rows follow insertion order through the line id.
const QString LINEAS = QStringLiteral(
    "SELECT K.DESCRIPCION, K.UNIDAD, U.NOMBREUNIDADMEDIDA, CAST(L.CANTIDAD AS VARCHAR(40)), "
    "CAST(L.PRECIOUNITARIO AS VARCHAR(40)), CAST(L.IMPORTE AS VARCHAR(40)), L.CUENTAPREDIAL, K.STATUS, "
    "TRIM(CASE WHEN K.IDNEGOCIOFK = C.IDNEGOCIOFK THEN 'empresa' END) "
    "FROM COMPROBANTECONCEPTO L JOIN COMPROBANTE C ON C.IDCOMPROBANTE = L.IDCOMPROBANTEFK "
    "JOIN CONCEPTO K ON K.IDCONCEPTO = L.IDCONCEPTOFK "
    "LEFT JOIN UNIDADMEDIDA U ON U.UNIDADMEDIDA = L.IDUNIDADFK ORDER BY L.IDCOMPROBANTECONCEPTO");
// Counts concepts, for example to show that two lines with the same description share one concept.
const QString CONCEPTOS = QStringLiteral("SELECT COUNT(*) FROM CONCEPTO");
// Joins CONCEPTO twice: once for the part itself and once for the concept it belongs to, whose
// description ends each row.
const QString PARTES = QStringLiteral(
    "SELECT P.DESCRIPCION, P.UNIDAD, CAST(P.PRECIOVENTA AS VARCHAR(40)), P.NUMIDENTIFICACION, K.DESCRIPCION, P.STATUS "
    "FROM CONCEPTOPARTE X JOIN CONCEPTO P ON P.IDCONCEPTO = X.IDPARTEFK JOIN CONCEPTO K ON K.IDCONCEPTO = "
    "X.IDCONCEPTOFK "
    "ORDER BY X.IDCONCEPTOPARTE");
// The customs record is matched to its line by both the line id and the document id, then named by
// the line's concept description.
const QString ADUANA = QStringLiteral(
    "SELECT A.NUMEROPEDIMENTO, A.NOMBREADUANA, CAST(A.FECHAAUTORIZACIONADUANA AS VARCHAR(30)), K.DESCRIPCION "
    "FROM PEDIMENTOADUANAL A JOIN COMPROBANTECONCEPTO L ON L.IDCOMPROBANTECONCEPTO = A.IDCOMPROBANTECONCEPTOFK "
    "AND L.IDCOMPROBANTEFK = A.IDCOMPROBANTEFK JOIN CONCEPTO K ON K.IDCONCEPTO = L.IDCONCEPTOFK ORDER BY "
    "A.IDPEDIMENTOADUANAL");
// Each row puts the breakdown's name, rate and amount beside the catalogue entry's abbreviation,
// rate and type. Retained taxes show the catalogue rate -1.
const QString IMPUESTOS = QStringLiteral(
    "SELECT D.NOMBRE, CAST(D.TASA AS VARCHAR(40)), CAST(D.IMPORTE AS VARCHAR(40)), I.SIGLAIMPUESTO, "
    "CAST(I.TASA AS VARCHAR(40)), I.TIPOIMPUESTO FROM DESGLOSEIMPUESTO D JOIN IMPUESTO I ON I.IDIMPUESTO = "
    "D.IDIMPUESTOFK "
    "JOIN COMPROBANTE C ON C.IDCOMPROBANTE = D.IDCOMPROBANTEFK ORDER BY D.IDDESGLOSEIMPUESTO");
// Inner join: a document without donee data gives no row, and the expected text is then empty.
const QString DONATIVO = QStringLiteral(
    "SELECT N.VERSION, N.NOAUTORIZACION, N.LEYENDA, CAST(N.FECHAAUTORIZACION AS VARCHAR(30)) FROM COMPROBANTE C "
    "JOIN DONATARIA N ON N.IDDONATARIA = C.IDDONATARIAFK");
// The CASE yields 'del comprobante' only when the receipt's UUID, path, XML length, company and
// payment method match those of its document. IS NOT DISTINCT FROM counts two NULLs as equal. TRIM
// of NULL stays NULL, so any mismatch shows as NULL.
const QString RECIBO = QStringLiteral(
    "SELECT CAST(R.VERSION AS VARCHAR(20)), CAST(R.SUBTOTAL AS VARCHAR(20)), CAST(R.TOTAL AS VARCHAR(20)), R.BANCO, "
    "R.CLABE, "
    "CAST(R.DESCUENTO AS VARCHAR(20)), R.ESTATUS, CAST(R.FECHAEMISION AS VARCHAR(30)), "
    "TRIM(CASE WHEN R.UUID IS NOT DISTINCT FROM C.UUID AND R.PATHXML IS NOT DISTINCT FROM C.PATHXML "
    "AND OCTET_LENGTH(R.NOMINAXML) = OCTET_LENGTH(C.COMPROBANTEXML) AND R.IDNEGOCIOFK = C.IDNEGOCIOFK "
    "AND R.IDMETODOPAGOFK IS NOT DISTINCT FROM C.IDMETODOPAGOFK THEN 'del comprobante' END), "
    "CAST(R.FECHACANCELACION AS VARCHAR(30)) "
    "FROM NOMINACOMPROBANTE R JOIN COMPROBANTE C ON C.IDCOMPROBANTE = R.IDCOMPROBANTEFK");
// Goes from the payroll receipt through the link table to the employee. The fiscal data join is
// LEFT, so an employee without fiscal data still appears with a NULL RFC.
const QString EMPLEADO = QStringLiteral(
    "SELECT E.CURP, E.NUMEMPLEADO, E.TIPOREGIMEN, E.TIPOCONRATO, E.PERIODICIDADPAGO, E.NUMSEGUROSOCIAL, "
    "E.DEPARTAMENTO, "
    "E.PUESTO, E.TIPOJORNADA, E.BANCO, E.CLABE, E.RIESGOPUESTO, CAST(E.FECHAINICIORELACIONLABORAL AS VARCHAR(12)), "
    "E.SALARIOBASECOTAPOR, E.ULTIMAMODIFICACIONPOR, TRIM(CASE WHEN E.IDNEGOCIOFK = C.IDNEGOCIOFK THEN 'empresa' END), "
    "D.RFC "
    "FROM NOMINACOMPROBANTE R JOIN COMPROBANTE C ON C.IDCOMPROBANTE = R.IDCOMPROBANTEFK "
    "JOIN NOMINACOMPROBANTEEMPLEADO X ON X.IDNOMINACOMPROBANTEFK = R.IDNOMINACOMPROBANTE "
    "JOIN EMPLEADO E ON E.IDEMPLEADO = X.IDEMPLEADOFK LEFT JOIN DATOSFISCALES D ON D.IDDATOSFISCALES = "
    "E.DATOSFISCALESFK");
// Ordered by perception id, so rows appear in the order the import stored them.
const QString PERCEPCIONES = QStringLiteral(
    "SELECT P.CONCEPTO, P.CLAVE, P.TIPOPERCEPCION, CAST(P.IMPORTEGRAVADO AS VARCHAR(20)), "
    "CAST(P.IMPORTEEXCENTO AS VARCHAR(20)), P.ULTIMAMODIFICACIONPOR FROM PERCEPCION P "
    "JOIN NOMINACOMPROBANTE R ON R.IDNOMINACOMPROBANTE = P.IDNOMINACOMPROBANTEFK ORDER BY P.IDPERCEPCION");
// Ordered by deduction id, so rows appear in the order the import stored them.
const QString DEDUCCIONES = QStringLiteral(
    "SELECT D.CONCEPTO, D.CLAVE, D.TIPODEDUCCION, CAST(D.IMPORTE AS VARCHAR(20)) FROM DEDUCCION D "
    "JOIN NOMINACOMPROBANTE R ON R.IDNOMINACOMPROBANTE = D.IDNOMINACOMPROBANTEFK ORDER BY D.IDDEDUCCION");
// Only the count of incapacity rows is checked.
const QString INCAPACIDADES = QStringLiteral("SELECT COUNT(*) FROM INCAPACIDADNOMINA");
// Ordered by other-payment id; the ORDEN column shows the sequence the import assigned.
const QString OTROSPAGOS = QStringLiteral(
    "SELECT O.ORDEN, O.TIPOOTRO, O.CLAVE, O.CONCEPTO, CAST(O.IMPORTE AS VARCHAR(20)), O.ULTIMAMODIFICACIONPOR "
    "FROM OTROPAGO O JOIN NOMINACOMPROBANTE R ON R.IDNOMINACOMPROBANTE = O.IDNOMINACOMPROBANTEFK ORDER BY "
    "O.IDOTROPAGO");
// Each payment of a payment receipt and the documents it pays.
const QString PAGOS = QStringLiteral(
    "SELECT CAST(CAST(P.VERSION AS DECIMAL(4,1)) AS VARCHAR(10)), CAST(P.FECHAPAGO AS VARCHAR(12)), F.CLAVE, "
    "P.MONEDA, CAST(P.TIPOCAMBIO AS VARCHAR(40)), CAST(P.MONTO AS VARCHAR(40)), P.NUMOPERACION, P.RFCEMISORCTAORD, "
    "P.NOMBANCOORDEXT, P.CTAORDENANTE, P.RFCEMISORCTABEN, P.CTABENEFICIARIO, P.TIPOCADPAGO, P.CERTPAGO, P.CADPAGO, "
    "P.SELLOPAGO, C.UUID "
    "FROM PAGO P JOIN COMPROBANTE C ON C.IDCOMPROBANTE = P.IDCOMPROBANTEFK "
    "LEFT JOIN FORMAPAGO F ON F.IDFORMAPAGO = P.IDFORMAPAGOFK ORDER BY P.IDPAGO");
// The three amounts are cast to DECIMAL(18,2) before becoming text, so they print rounded to
// cents, e.g. 4000.00. The payment's amount is kept at six decimals.
const QString DOCUMENTOSPAGADOS = QStringLiteral(
    "SELECT D.UUIDDOCUMENTORELACIONADO, D.NUMPARCIALIDAD, CAST(CAST(D.IMPSALDOANT AS DECIMAL(18,2)) AS VARCHAR(40)), "
    "CAST(CAST(D.IMPPAGADO AS DECIMAL(18,2)) AS VARCHAR(40)), "
    "CAST(CAST(D.IMPSALDOINSOLUTO AS DECIMAL(18,2)) AS VARCHAR(40)), D.COMPROBANTERELACIONADO, "
    "CAST(P.MONTO AS VARCHAR(40)) FROM DOCUMENTORELACIONADO D JOIN PAGO P ON P.IDPAGO = D.IDPAGOFK "
    "ORDER BY D.IDDOCUMENTORELACIONADO");

const QString ARCHIVO = QStringLiteral("<archivo>");

} // namespace

// Each data row is paired with one database state: consecutive rows naming the same file share a
// single import.
class TstImportMapeo : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers each database copy, so every call to nuevaBase writes a new file (empresa1.fdb,
    // empresa2.fdb, …) in the temporary folder.
    int m_copias = 0;
    // Connection to the current copy. It is dropped before a new copy is made and at cleanup.
    std::unique_ptr<TConexionSesion> m_con;
    // Company created in each new database; every import runs against it.
    std::shared_ptr<TNegocio> m_negocio;
    // Import context shared by every import in the run. Its unit cache outlives a database, as
    // unidadesPorEmpresa shows.
    TContextoImportacion m_ctx;
    // File whose import fills the current database. It is set only after a successful import and
    // cleared by nuevaBase, so a failed import makes the next row rebuild.
    QString m_cargado;

    // A fresh company database with the catalogue rows the documents refer to.
    void nuevaBase()
    {
        // Cleared first, so if any step below fails the next row does not trust this database.
        m_cargado.clear();
        m_con.reset();
        // The template database is a program resource written to a new file. The check below fails
        // when the resource is missing or cannot be saved.
        const auto s = obtenRecurso(QStringLiteral("CFDIDB"), Soporte::carpetaPrograma());
        const QString destino = m_dir.filePath(QStringLiteral("empresa%1.fdb").arg(++m_copias));
        QVERIFY(s && guardaStream(s.get(), destino));
        m_con = std::make_unique<TConexionSesion>();
        m_con->setDatabase(destino);
        // Admin credentials come from the settings, which initTestCase points at the temporary
        // folder.
        m_con->setUsername(TSettings::texto(Ajuste::DbUsuarioAdmin));
        m_con->setPassword(TSettings::texto(Ajuste::DbPasswordAdmin));
        QVERIFY2(m_con->abierta(), qPrintable(m_con->ultimoError()));

        // A user row is stored before the company.
        TUsuario u;
        u.setEmail(QStringLiteral("dueno@ejemplo.mx"));
        QVERIFY(TUsuario::saveOrUpdate(u, *m_con));
        TDatosfiscales df;
        // This RFC is the one that appears in the 3.2 paths the rows expect,
        // "Facturas/AAA010101AAA/XML/<UUID>.xml".
        df.setRfc(QStringLiteral("AAA010101AAA"));
        df.setRazon(QStringLiteral("Empresa de Pruebas SA"));
        std::shared_ptr<TDatosfiscales> datos = TDatosfiscales::saveOrUpdate(df, *m_con);
        QVERIFY(datos);
        TNegocio n;
        n.setNombre(df.getRazon());
        n.setDatosfiscales(datos);
        m_negocio = TNegocio::saveOrUpdate(n, *m_con);
        QVERIFY(m_negocio);
        // The returned company object is given the saved fiscal data explicitly, so later imports
        // read them from m_negocio.
        m_negocio->setDatosfiscales(datos);
        // Tax catalogue seed. Retentions are stored at rate -1, which is the catalogue rate the
        // IMPUESTOS rows expect for withheld ISR and IVA. tipo binds to the TImpuesto type
        // constants.
        const struct {
            const char *sigla;
            const char *tasa;
            const QString &tipo;
        } impuestos[] = {
            {"IVA", "16", TImpuesto::TIPO_IMPUESTO_TRASLADADO},
            {"ISR", "-1", TImpuesto::TIPO_IMPUESTO_RETENIDO},
            {"IVA", "-1", TImpuesto::TIPO_IMPUESTO_RETENIDO},
            // Never chosen: retentions always look for rate -1.
            {"ISR", "10", TImpuesto::TIPO_IMPUESTO_RETENIDO},
        };
        // Abbreviation and name get the same text; a failed save stops the setup.
        for (const auto &i : impuestos) {
            TImpuesto t;
            t.setSiglaimpuesto(QLatin1String(i.sigla));
            t.setNombreimpuesto(QLatin1String(i.sigla));
            t.setTasa(QLatin1String(i.tasa));
            t.setTipoimpuesto(i.tipo);
            QVERIFY(TImpuesto::saveOrUpdate(t, *m_con));
        }
        // Payment form "01", whose description the PAGO rows read back as "pago en una sola
        // exhibición".
        TFormapago f;
        f.setClave(QStringLiteral("01"));
        f.setDescripcion(TFormapago::FORMAPAGO_UNASOLA_EX_LOWER);
        QVERIFY(TFormapago::saveOrUpdate(f, *m_con));
        // Payment form "03", the key the PAGOS rows of the payment receipts show.
        TFormapago transferencia;
        transferencia.setClave(QStringLiteral("03"));
        transferencia.setDescripcion(QStringLiteral("Transferencia electrónica de fondos"));
        QVERIFY(TFormapago::saveOrUpdate(transferencia, *m_con));
        // Payment methods "01" and "PUE", the codes the PAGO rows expect. Other forms such as "04"
        // are not seeded and must be added by the import itself.
        for (const char *codigo : {"01", "PUE"}) {
            TMetodopago m;
            m.setCodigo(QLatin1String(codigo));
            QVERIFY(TMetodopago::saveOrUpdate(m, *m_con));
        }
    }

    // Stores a document as the import does: 3.2 through the mapping, 3.3 and
    // 4.0 through the saver, each inside the file's transaction, handing them the
    // bytes read (or, without `daBytes`, letting them read the file).
    void importa(const QString &ruta, bool daBytes = true)
    {
        // The file is read once; the same bytes decide the version and may be handed to the
        // importer.
        const QByteArray bytes = leeArchivo(ruta);
        QVERIFY(!bytes.isEmpty());
        // The version is taken from the text, so the branch below follows the content, not the
        // file name.
        const Cfdi::Version version = Cfdi::versionDeTexto(QString::fromUtf8(bytes));
        // The whole document is stored inside this transaction. If a step throws before the
        // commit, the failure tests expect no rows to remain.
        TTransaccion tx(*m_con);
        QVERIFY(tx.activa());
        // The context is shared, so each field is set again on every import. The copy path is
        // cleared so a previous import's copy is not carried over.
        m_ctx.conn = m_con.get();
        m_ctx.nombreArchivoXML = ruta;
        m_ctx.rutaCopiaXML.clear();
        // An empty array means the importer must read the file itself.
        m_ctx.xmlOriginal = daBytes ? bytes : QByteArray();
        // 3.2 order: the receiver is resolved first because creaComprobante needs that client, and
        // the payroll data are stored against the record creaComprobante returns.
        if (version == Cfdi::Version::V32) {
            const auto doc = Cfdv32::loadComprobante(ruta);
            // The UUID comes from the fiscal stamp complement and becomes the record's UUID.
            const QString uuid = doc.getComplemento().getTimbreFiscalDigital().getUUID();
            const auto cliente = MapeoCfdi32::procesaReceptor(doc, *m_negocio, m_ctx);
            const auto comp = MapeoCfdi32::creaComprobante(doc, *m_negocio, uuid, *cliente, m_ctx);
            MapeoNomina::procesaNomina(*comp, *m_negocio, doc, m_ctx);
        } else {
            // Only 3.3 and 4.0 reach the saver; any other version fails here.
            QVERIFY(version == Cfdi::Version::V33 || version == Cfdi::Version::V40);
            const QDomDocument d = Xml::cargaArchivo(ruta);
            // A 4.0 document is read into the same Comprobante type as a 3.3 one, so the saver
            // handles both.
            const Cfdv33::Comprobante doc = version == Cfdi::Version::V40 ? Cfdv40::getComprobante(d)
                                                                          : Cfdv33::getComprobante(d);
            // Payroll 1.2 is handed to the saver only when present; otherwise it gets a null
            // pointer.
            const auto nomina = MapeoNomina::obtieneNomina12(doc);
            TSaveComprobante saver(ruta, QString());
            if (daBytes)
                saver.setXml(bytes);
            saver.setNegocio(m_negocio);
            saver.setUsuario(Sistema::Usuario.get());
            saver.setConexion(m_con.get());
            // An empty database handle is passed to setUni.
            saver.setUni(QSqlDatabase());
            QVERIFY(saver.SaveBD(doc, nomina.existe() ? &nomina : nullptr));
        }
        // The commit is the last step, so nothing is kept unless every step above succeeded.
        QVERIFY(tx.commit());
    }

    // Runs a query and flattens its rows: columns joined by "|", rows by ";", SQL NULL written as
    // "NULL". For example, two rows (a, b) and (c, NULL) give "a|b;c|NULL". No rows, or a
    // statement like DELETE that returns none, give an empty string. A failed statement returns
    // "ERROR: " and the driver's text, so the comparison shows it instead of aborting.
    QString consulta(const QString &sql)
    {
        QSqlQuery q(m_con->baseDatos());
        if (!q.exec(sql))
            return QStringLiteral("ERROR: ") + q.lastError().text();
        QStringList filas;
        while (q.next()) {
            QStringList cols;
            for (int i = 0; i < q.record().count(); ++i)
                cols << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            filas << cols.join(QLatin1Char('|'));
        }
        return filas.join(QLatin1Char(';'));
    }

    // Adds one data row: file name, query, expected text. File names are plain ASCII, so Latin-1
    // conversion suffices.
    void fila(const char *nombre, const char *archivo, const QString &sql, const QString &esperado)
    {
        QTest::newRow(nombre) << QString::fromLatin1(archivo) << sql << esperado;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Settings are kept in the temporary folder for the whole run.
        TSettings::setCarpeta(m_dir.path());
        // The SAT catalogue (Catalogos.db) lives in the program folder.
        Sistema::exePath = Soporte::carpetaPrograma() + QLatin1Char('/');
        // Stops early when the catalogue database is not beside the program.
        QVERIFY(QFile::exists(Sistema::exePath + QStringLiteral("Catalogos.db")));
    }

    // Closes the connection while the temporary folder still exists.
    void cleanupTestCase() { m_con.reset(); }

    // Rows naming the same file are kept together: almacena reimports whenever the file differs
    // from the previous row's. A file that reappears later, such as the 3.3 payroll or the 3.3
    // invoice near the end, is imported again into a fresh database.
    void almacena_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("esperado");

        const char *anexo = "v32-ingreso-02-sat-anexo20-ejemplo.xml";
        // Subtotal 35000 plus transferred IVA 5600 gives the total 40600. Every header row expects
        // 1899-12-29 in FECHACANCELACION and IDNEGOCIOFK 1.
        fila("anexo20 cabecera", anexo, CABECERA,
             QStringLiteral(
                 "C|38|35000.000000|40600.000000|0.000000|Pesos|NULL|3.200|I|Factura|E403F396-6A57-4625-ADB4-"
                 "BB436B00789F|"
                 "2015-02-17 11:49:20.0000|2015-02-17 11:49:20.0000|0|E&Ñ831019M53|Monterrey, Nuevo León|"
                 "No Identificado|Facturas/AAA010101AAA/XML/E403F396-6A57-4625-ADB4-BB436B00789F.xml|1899-12-29 "
                 "00:00:00.0000|1"));
        // This 3.2 example has a payment form but no stored method, hence NULL.
        fila("anexo20 pago", anexo, PAGO, QStringLiteral("pago en una sola exhibición|NULL"));
        fila("anexo20 cliente", anexo, CLIENTE,
             QStringLiteral(
                 "E&Ñ831019M53|Exportadora de Ganado HOLSTEIN S.A.|Exportadora de Ganado HOLSTEIN S.A.|NULL|0|1"));
        // Country, state and municipality are stored as "code - name" text. The postal code 99170
        // is also the single row read from CODIGOPOSTAL.
        fila("anexo20 direccion", anexo, DIRECCION,
             QStringLiteral("Av. Principal|102|NULL|Ejido La Siembra|NULL|MEX - México|ZAC - Zacatecas|010 - "
                            "Fresnillo|NULL|99170"));
        fila("anexo20 codigo postal", anexo, CODIGOPOSTAL,
             QStringLiteral("99170|ZAC - Zacatecas|010 - Fresnillo|NULL"));
        fila("anexo20 lineas", anexo, LINEAS,
             QStringLiteral(
                 "Módulo de embarque serie A-6743-Ñ|LTE|LTE|1.000000|35000.000000|35000.000000|NULL|0|empresa"));
        // Withheld ISR and IVA are stored at rate -1 with amount 0, beside the transferred IVA at
        // 16.
        fila("anexo20 impuestos", anexo, IMPUESTOS,
             QStringLiteral(
                 "ISR|-1.000000|0.000000|ISR|-1.000000|Retenido;IVA|-1.000000|0.000000|IVA|-1.000000|Retenido;"
                 "IVA|16.000000|5600.000000|IVA|16.000000|Trasladado"));
        // An empty expected text means the query returns no rows.
        fila("anexo20 sin donativo", anexo, DONATIVO, QString());
        fila("anexo20 sin nomina", anexo, RECIBO, QString());

        const char *siete = "v32-ingreso-01-real-7conceptos.xml";
        // Subtotal 4038.79 is the sum of the seven line amounts, e.g. 309.30 is 5 × 61.86, and
        // adding IVA 646.21 gives the total 4685.00.
        fila("real cabecera", siete, CABECERA,
             QStringLiteral(
                 "S|68189|4038.790000|4685.000000|0.000000|MXN|1.000000|3.200|I|Factura|80824F3B-323E-407B-8F8E-"
                 "40D83FE2E69F|"
                 "2017-03-21 08:18:08.0000|2017-03-21 08:18:08.0000|0|XAXX010101000|TOLUCA, ESTADO DE MEXICO|0291|"
                 "Facturas/AAA010101AAA/XML/80824F3B-323E-407B-8F8E-40D83FE2E69F.xml|1899-12-29 00:00:00.0000|1"));
        fila("real pago", siete, PAGO, QStringLiteral("pago en una sola exhibición|NULL"));
        fila("real direccion", siete, DIRECCION,
             QStringLiteral("PRIVADA LOS CISNES, PRADERA DE LA ASUNCION|19|NULL|LA ASUNCION|NULL|MEX - México|"
                            "MEX - Estado de México|054 - Metepec|08 - Metepec|52172"));
        fila("real lineas", siete, LINEAS,
             QStringLiteral("ACEITE|PIEZA|PIEZA|5.000000|61.860000|309.300000|NULL|0|empresa;"
                            "FILTRO DE ACEITE|PIEZA|PIEZA|1.000000|68.480000|68.480000|NULL|0|empresa;"
                            "FILTRO DE AIRE DE MOTOR|PIEZA|PIEZA|1.000000|245.690000|245.690000|NULL|0|empresa;"
                            "FILTRO DE AIRE|PIEZA|PIEZA|1.000000|239.580000|239.580000|NULL|0|empresa;"
                            "LIQUIDO DE FRENOS|PIEZA|PIEZA|1.000000|88.110000|88.110000|NULL|0|empresa;"
                            "MO DE UNA HORA|PIEZA|PIEZA|1.000000|2837.630000|2837.630000|NULL|0|empresa;"
                            "TOT MECANICA|SERVICIO|SERVICIO|1.000000|250.000000|250.000000|NULL|0|empresa"));
        // Seven lines use only two unit names, so each name is stored once.
        fila("real unidades", siete,
             QStringLiteral("SELECT NOMBREUNIDADMEDIDA FROM UNIDADMEDIDA ORDER BY UNIDADMEDIDA"),
             QStringLiteral("PIEZA;SERVICIO"));
        fila("real impuestos", siete, IMPUESTOS, QStringLiteral("IVA|16.000000|646.210000|IVA|16.000000|Trasladado"));

        const char *local = "v32-implocal-01.xml";
        // The local taxes FOO and BAR are catalogued with their own rates even when withheld,
        // unlike the federal withholdings at -1.
        fila("implocal impuestos", local, IMPUESTOS,
             QStringLiteral(
                 "ISR|-1.000000|0.000000|ISR|-1.000000|Retenido;IVA|-1.000000|0.000000|IVA|-1.000000|Retenido;"
                 "IVA|16.000000|5600.000000|IVA|16.000000|Trasladado;"
                 "FOO1|1.000000|350.000000|FOO1|1.000000|Retenido;FOO2|2.000000|700.000000|FOO2|2.000000|Retenido;"
                 "BAR1|1.000000|350.000000|BAR1|1.000000|Trasladado;BAR2|3.000000|1050.000000|BAR2|3.000000|"
                 "Trasladado"));

        const char *n11 = "v32-nomina11-08-sat-ejemplo.xml";
        // Same figures as the annex example but with type N.
        fila("nomina11 cabecera", n11, CABECERA,
             QStringLiteral(
                 "C|38|35000.000000|40600.000000|0.000000|Pesos|NULL|3.200|N|Factura|E403F396-6A57-4625-ADB4-"
                 "BB436B00789F|"
                 "2015-02-17 11:49:20.0000|2015-02-17 11:49:20.0000|0|E&Ñ831019M53|Monterrey, Nuevo León|"
                 "No Identificado|Facturas/AAA010101AAA/XML/E403F396-6A57-4625-ADB4-BB436B00789F.xml|1899-12-29 "
                 "00:00:00.0000|1"));
        // The receipt's amounts come back without decimals (35000, 40600), and it carries the
        // document's UUID, path, XML length, company and method.
        fila("nomina11 recibo", n11, RECIBO,
             QStringLiteral(
                 "1|35000|40600|12|NULL|NULL|0|2015-02-17 11:49:20.0000|del comprobante|1899-12-29 00:00:00.0000"));
        fila("nomina11 empleado", n11, EMPLEADO,
             QStringLiteral(
                 "FXXH921011HDGBPZ50|ABC123|2|Indeterminado (Permanente)|Quincenal|0123456789|Contabilidad|Contador|"
                 "Matutino|12|NULL|2|2012-01-01|NULL|1|empresa|E&Ñ831019M53"));
        fila("nomina11 percepciones", n11, PERCEPCIONES,
             QStringLiteral(
                 "Dias de Sueldo|001|1|950.4600|0.0000|NULL;Subsidio al Empleo (sp)|039|17|0.0000|0.0000|NULL;"
                 "Dia Festivo Oficial|133|1|139.3400|0.0000|NULL"));
        fila("nomina11 deducciones", n11, DEDUCCIONES,
             QStringLiteral("I.S.R. Art142|043|2|0.0000;I.S.R. (sp)|049|2|501.1800;I.M.S.S.|052|1|66.4800;Ajuste al "
                            "neto|99|4|0.0000"));

        const char *d32 = "documento32.xml";
        // A 3.2 donation receipt with a payroll 1.2 complement; series, folio, currency and
        // discount are absent and read NULL.
        fila("documento32 cabecera", d32, CABECERA,
             QStringLiteral("NULL|NULL|1000.000000|1160.000000|NULL|NULL|NULL|3.200|N|Recibo de donativo|"
                            "0A1B2C3D-0000-4000-8000-00000000ABCD|2016-05-01 10:05:00.0000|2016-05-01 "
                            "10:05:00.0000|0|XAXX010101000|"
                            "Puebla|NULL|Facturas/AAA010101AAA/XML/0A1B2C3D-0000-4000-8000-00000000ABCD.xml|1899-12-29 "
                            "00:00:00.0000|1"));
        fila("documento32 pago", d32, PAGO, QStringLiteral("pago en una sola exhibición|01"));
        fila("documento32 cliente sin domicilio", d32, CLIENTE, QStringLiteral("XAXX010101000|NULL|NULL|NULL|0|1"));
        fila("documento32 lineas", d32, LINEAS,
             QStringLiteral("Motor|pieza|pieza|2.000000|500.000000|1000.000000|PRED-77|0|empresa"));
        // Both parts point to the concept Motor. A missing unit, price or identifier reads NULL.
        fila("documento32 partes", d32, PARTES,
             QStringLiteral("Tornillo|NULL|1.500000|T-1|Motor|0;Cable|m|NULL|NULL|Motor|0"));
        // The file has several customs records, but only the first is stored.
        fila("documento32 solo la primera aduana", d32, ADUANA,
             QStringLiteral("104738078003832|Veracruz|2016-04-01 00:00:00.0000|Motor"));
        fila("documento32 impuestos", d32, IMPUESTOS,
             QStringLiteral("IVA|16.000000|160.000000|IVA|16.000000|Trasladado"));
        fila("documento32 donativo", d32, DONATIVO,
             QStringLiteral("1.1|123456|Este comprobante ampara un donativo|2015-01-01 00:00:00.0000"));
        fila("documento32 recibo 1.2", d32, RECIBO,
             QStringLiteral(
                 "1|1000|1160|NULL|NULL|NULL|0|2016-05-01 10:05:00.0000|del comprobante|1899-12-29 00:00:00.0000"));
        fila("documento32 empleado 1.2", d32, EMPLEADO,
             QStringLiteral(
                 "XEXX010101HNEXXXA4|7|2|01|04|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|1|empresa|XAXX010101000"));

        const char *bordes = "bordes32.xml";
        // Subtotal 300 less the 10.50 discount gives the total 289.50.
        fila("bordes cabecera", bordes, CABECERA,
             QStringLiteral(
                 "B|7|300.000000|289.500000|10.500000|NULL|NULL|3.200|N|Nómina|B0B0B0B0-1111-4222-8333-444455556666|"
                 "2016-06-01 09:05:00.0000|2016-06-01 09:05:00.0000|0|PEPJ800101AB1|Puebla|1234|"
                 "Facturas/AAA010101AAA/XML/B0B0B0B0-1111-4222-8333-444455556666.xml|1899-12-29 00:00:00.0000|1"));
        // No payment form, method PUE.
        fila("bordes pago", bordes, PAGO, QStringLiteral("NULL|PUE"));
        // Without postal code or country, those columns and the state, municipality and locality
        // read NULL.
        fila("bordes direccion sin codigo postal sin pais", bordes, DIRECCION,
             QStringLiteral("Reforma|10|B|Centro|Junto al parque|NULL|NULL|NULL|NULL|NULL"));
        // Two lines with the same description share one concept, whose unit is pieza, while each
        // line keeps its own unit: pieza and caja.
        fila("bordes misma descripcion un concepto", bordes, LINEAS,
             QStringLiteral("Tornillo|pieza|pieza|1.000000|100.000000|100.000000|NULL|0|empresa;"
                            "Tornillo|pieza|caja|2.000000|100.000000|200.000000|NULL|0|empresa"));
        fila("bordes conceptos", bordes, CONCEPTOS, QStringLiteral("1"));
        // The only tax is withheld ISR, matched to the catalogue entry at rate -1.
        fila("bordes retencion con tasa -1", bordes, IMPUESTOS,
             QStringLiteral("ISR|-1.000000|30.000000|ISR|-1.000000|Retenido"));
        // An 18-digit CLABE is stored whole.
        fila("bordes recibo con clabe de 18", bordes, RECIBO,
             QStringLiteral("1|300|290|72|012180001234567891|11|0|2016-06-01 09:05:00.0000|del comprobante|1899-12-29 "
                            "00:00:00.0000"));
        fila("bordes empleado", bordes, EMPLEADO,
             QStringLiteral(
                 "PEPJ800101HDFRRN09|E-9|2|Base|quincenal|NULL|NULL|NULL|NULL|72|012180001234567891|NULL|NULL|NULL|1|"
                 "empresa|PEPJ800101AB1"));
        fila("bordes percepciones", bordes, PERCEPCIONES, QStringLiteral("Sueldo|P1|1|300.0000|0.0000|NULL"));
        // When a deduction carries both amounts, the exempt one is stored.
        fila("bordes deduccion con ambos importes guarda el exento", bordes, DEDUCCIONES,
             QStringLiteral("Ambas|D1|1|25.0000;Gravada|D2|2|80.0000;Exenta|D3|4|5.0000"));
        fila("bordes sin incapacidades", bordes, INCAPACIDADES, QStringLiteral("0"));

        const char *v33 = "v33-ingreso-02-valid.xml";
        // For 3.3 the place of issue is a postal code. PATHXML holds the imported path, hence the
        // placeholder. Subtotal 2269400 plus 363104 less 249634 gives 2382870.
        fila("33 cabecera", v33, CABECERA,
             QStringLiteral("A|167ABC|2269400.000000|2382870.000000|0.000000|MXN|1.000000|3.300|I|Factura|"
                            "9FB6ED1A-5F37-4FEF-980A-7F8C83B51894|2017-06-05 09:09:37.0000|2017-06-05 "
                            "09:09:37.0000|0|COSC8001137NA|"
                            "45079|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("33 pago", v33, PAGO, QStringLiteral("pago en una sola exhibición|PUE"));
        fila("33 cliente", v33, CLIENTE,
             QStringLiteral("COSC8001137NA|CARLOS CORTES SOTO|CARLOS CORTES SOTO|NULL|0|1"));
        // Unit price 1500000 times 1.5 gives 2250000; the property account 51888 is kept on the
        // first line.
        fila("33 lineas", v33, LINEAS,
             QStringLiteral("ACERO|TONELADA|TONELADA|1.500000|1500000.000000|2250000.000000|51888|0|empresa;"
                            "ALUMINIO|TONELADA|TONELADA|1.600000|1500.000000|2400.000000|NULL|0|empresa;"
                            "ZAMAC|TONELADA|TONELADA|1.700000|10000.000000|17000.000000|NULL|0|empresa"));
        fila("33 partes", v33, PARTES, QStringLiteral("PARTE EJEMPLO|UNIDAD|1.000000|055155|ZAMAC|0"));
        fila("33 aduana", v33, ADUANA, QStringLiteral("154845676001234|NULL|NULL|ALUMINIO"));
        fila("33 impuestos", v33, IMPUESTOS,
             QStringLiteral("IVA|-1.000000|249634.000000|IVA|-1.000000|Retenido;ISR|16.000000|363104.000000|ISR|16."
                            "000000|Trasladado"));

        const char *v33l = "v33-ingreso-01-real-implocal.xml";
        // Absent discount and exchange rate read NULL; 1709.12 + 273.46 + 27.43 = 2010.01.
        fila("33 implocal cabecera", v33l, CABECERA,
             QStringLiteral(
                 "H|11541|1709.120000|2010.010000|NULL|MXN|NULL|3.300|I|Factura|CEE4BE01-ADFA-4DEB-8421-ADD60F0BEDAC|"
                 "2018-01-12 08:17:54.0000|2018-01-12 08:17:54.0000|0|DIM8701081LA|76802|NULL|<archivo>|1899-12-29 "
                 "00:00:00.0000|1"));
        // FormaPago 04 is the SAT's row, added to the company the first time a document needs it.
        fila("33 implocal pago", v33l, PAGO, QStringLiteral("Tarjeta de crédito|PUE"));
        fila("33 implocal impuestos", v33l, IMPUESTOS,
             QStringLiteral(
                 "IVA|16.000000|273.460000|IVA|16.000000|Trasladado;IH|2.500000|27.430000|IH|2.500000|Trasladado"));
        // Every line of this file uses the same unit name, so one unit row is stored.
        fila("33 implocal misma unidad", v33l, QStringLiteral("SELECT NOMBREUNIDADMEDIDA FROM UNIDADMEDIDA"),
             QStringLiteral("UNIDAD DE SERVICIO"));

        const char *pago = "v33-pagos10-05.xml";
        // A 3.3 payment receipt: currency XXX, zero totals, type P.
        fila(
            "33 pago cabecera", pago, CABECERA,
            QStringLiteral(
                "CP|432|0.000000|0.000000|NULL|XXX|NULL|3.300|P|Recepción de pago|9FB6ED1A-5F37-4FEF-980A-7F8C83B51894|"
                "2017-06-05 09:09:37.0000|2017-06-05 09:09:37.0000|0|COSC8001137NA|25904|NULL|<archivo>|1899-12-29 "
                "00:00:00.0000|1"));
        fila("33 pago linea con clave de unidad", pago, LINEAS,
             QStringLiteral("Pago|ACT|ACT|1.000000|0.000000|0.000000|NULL|0|empresa"));
        // PAGOS prints the version through DECIMAL(4,1), here 1.0. Absent optional attributes read
        // NULL.
        fila("33 pago pagos", pago, PAGOS,
             QStringLiteral("1.0|2019-10-29|03|MXN|NULL|4000.000000|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|"
                            "9FB6ED1A-5F37-4FEF-980A-7F8C83B51894"));
        // The paid invoice is not in the company: no link.
        fila("33 pago documentos pagados", pago, DOCUMENTOSPAGADOS,
             QStringLiteral("1A3CD882-EB73-484A-6971-1C2D29C9F264|1|4000.00|4000.00|0.00|NULL|4000.000000"));

        const char *n12 = "unstamped/v33-nomina12-sat.xml";
        // Payroll 1.2 in a 3.3 document taken from the unstamped subfolder; it has no stamp date.
        fila("33 nomina recibo", n12, RECIBO,
             QStringLiteral("1|1000|1500|2|1234567890|NULL|0|NULL|del comprobante|1899-12-29 00:00:00.0000"));
        fila("33 nomina empleado", n12, EMPLEADO,
             QStringLiteral(
                 "OAAJ840102HJCVRN00|001|3|01|04|123456789012345|001|Programador|02|2|1234567890|3|2013-04-11|123.45|1|"
                 "empresa|BASJ600902KL9"));
        fila("33 nomina percepciones", n12, PERCEPCIONES,
             QStringLiteral("Sueldo Regular|AAA|1|89.0000|90.0000|NULL;Sueldo Regular|BBB|5|89.0000|90.0000|NULL"));
        fila("33 nomina deducciones", n12, DEDUCCIONES,
             QStringLiteral("Deduccion Semanal|XXX|1|10.0000;Deduccion Semanal|YYY|100|10.0000"));

        // 4.0: the receiver's postal code becomes the new client's address.
        const char *v40 = "v40-ingreso-01-real-2conceptos.xml";
        // 862.07 plus IVA 137.93 gives the total 1000.00.
        fila("40 cabecera", v40, CABECERA,
             QStringLiteral("O|52375239|862.070000|1000.000000|NULL|MXN|1.000000|4.000|I|Factura|"
                            "C2832671-DA6D-11EF-A83D-00155D012007|2025-01-24 10:10:42.0000|2025-01-24 "
                            "10:10:42.0000|0|COSC8001137NA|11529|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("40 pago", v40, PAGO, QStringLiteral("Tarjeta de crédito|PUE"));
        fila("40 cliente", v40, CLIENTE,
             QStringLiteral("COSC8001137NA|CARLOS CORTES SOTO|CARLOS CORTES SOTO|NULL|0|1"));
        // Only the postal code is filled; every other address column is NULL.
        fila("40 domicilio fiscal del receptor", v40, DIRECCION,
             QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|52176"));
        fila("40 lineas", v40, LINEAS,
             QStringLiteral("COMISION RECARGA IDMX|NO APLICA|NO APLICA|1.000000|8.620690|8.620690|NULL|0|empresa;"
                            "RECARGA IDMX|NO APLICA|NO APLICA|1.000000|853.448276|853.448276|NULL|0|empresa"));
        fila("40 impuestos", v40, IMPUESTOS, QStringLiteral("IVA|16.000000|137.930000|IVA|16.000000|Trasladado"));

        const char *v40e = "v40-ingreso-04-iva-exento-ret-isr.xml";
        // 15390.30 less the withheld ISR 1539.03 gives 13851.27.
        fila("40 exento cabecera", v40e, CABECERA,
             QStringLiteral("A|123456|15390.300000|13851.270000|NULL|MXN|NULL|4.000|I|Factura|"
                            "6D7434A6-E3F2-47AD-9E4C-08849946AFA0|2020-01-11 00:00:00.0000|2020-01-11 "
                            "00:00:00.0000|0|KIJ0906199R1|56820|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("40 exento domicilio fiscal del receptor", v40e, DIRECCION,
             QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|59820"));
        fila(
            "40 exento lineas con clave de unidad", v40e, LINEAS,
            QStringLiteral("SERVICIOS DE FACTURACION|E48|E48|1.000000|15390.300000|15390.300000|1234567890|0|empresa"));
        // The exempt IVA leaves no transfer row; only the ISR withholding is stored.
        fila("40 exento sin traslado", v40e, IMPUESTOS,
             QStringLiteral("ISR|-1.000000|1539.030000|ISR|-1.000000|Retenido"));

        const char *v40x = "v40-ejemplo-01-bom-global-relacionados-terceros.xml";
        fila("40 ejemplo cabecera", v40x, CABECERA,
             QStringLiteral("A|123ABC|1000.000000|1500.000000|0.000000|MXN|1.000000|4.000|P|Recepción de pago|"
                            "499E9A70-36AC-448A-BBD9-F3F52102E4BE|2021-12-19 21:19:11.0000|2021-12-19 "
                            "21:19:11.0000|0|BASJ600902KL9|99999|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("40 ejemplo lineas", v40x, LINEAS,
             QStringLiteral("ACERO|TONELADA|TONELADA|1.500000|1500000.000000|2250000.000000|51888|0|empresa;"
                            "ALUMINIO|TONELADA|TONELADA|1.600000|1500.000000|2400.000000|NULL|0|empresa;"
                            "ZAMAC|TONELADA|TONELADA|1.700000|10000.000000|17000.000000|NULL|0|empresa"));
        fila("40 ejemplo partes", v40x, PARTES, QStringLiteral("PARTE EJEMPLO|UNIDAD|1.000000|055155|ZAMAC|0"));
        fila("40 ejemplo aduana", v40x, ADUANA, QStringLiteral("154845676001234|NULL|NULL|ALUMINIO"));
        fila("40 ejemplo impuestos", v40x, IMPUESTOS,
             QStringLiteral("ISR|-1.000000|247000.000000|ISR|-1.000000|Retenido;IEPS|-1.000000|500.000000|IEPS|-1."
                            "000000|Retenido;IVA|160.000000|360000.000000|IVA|160.000000|Trasladado"));

        const char *n40 = "v40-nomina12-01-ordinaria.xml";
        // Perceptions 5186.10 less deductions 741.10 gives 4445.00. The deductions add up to
        // 741.10: 0.10 + 130.09 + 122.82 + 488.09.
        fila("40 nomina cabecera", n40, CABECERA,
             QStringLiteral("N|1|5186.100000|4445.000000|741.100000|MXN|NULL|4.000|N|Nómina|"
                            "00000000-0000-0000-0000-000000000000|2026-04-28 13:25:27.0000|2026-04-28 "
                            "13:25:27.0000|0|XAXX010101000|97146|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        // The receipt repeats the amounts without decimals: 5186, 4445 and the discount 741.
        fila("40 nomina recibo", n40, RECIBO,
             QStringLiteral("1|5186|4445|NULL|NULL|741|0|2026-04-28 13:25:27.0000|del comprobante|1899-12-29 "
                            "00:00:00.0000"));
        fila("40 nomina empleado", n40, EMPLEADO,
             QStringLiteral("XAXX010101HDFXXX01|001|2|01|04|00000000000|Ninguno|ADMINISTRADOR|08|NULL|NULL|3|2024-11-"
                            "01|363.26|1|empresa|XAXX010101000"));
        fila("40 nomina percepciones", n40, PERCEPCIONES, QStringLiteral("Sueldo|001|1|5186.1000|0.0000|NULL"));
        fila("40 nomina deducciones", n40, DEDUCCIONES,
             QStringLiteral("Ajuste al neto|099|99|0.1000;I.M.S.S.|052|1|130.0900;I.S.R. mes|045|2|122.8200;"
                            "Préstamo infonavit CF|016|9|488.0900"));

        // A 4.0 payment receipt stored whole through SaveBD: its payments and paid documents too.
        const char *p40 = "v40-pagos20-03-38-doctos.xml";
        // Only the type, category and UUID are checked for this receipt.
        fila("40 pagos cabecera", p40,
             QStringLiteral("SELECT TIPOCOMPROBANTE, CATEGORIACOMPROBANTE, UUID FROM COMPROBANTE"),
             QStringLiteral("P|Recepción de pago|39005409-DFE4-4260-B75A-FB11FB0522FE"));
        fila("40 pagos documentos pagados", p40, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTORELACIONADO"),
             QStringLiteral("38"));
        // Payroll 1.2 again, imported into a new database because the previous rows loaded another
        // file.
        fila("33 nomina otros pagos", n12, OTROSPAGOS,
             QStringLiteral("1|1|003|Otro pago 111|1234.5600|NULL;2|2|003|Otro pago 222|1234.5600|NULL"));
        // An invoice stores no payment rows.
        fila("33 ingreso sin pagos", v33, PAGOS, QString());
        // A 4.0 payroll receipt with other payments, the employment subsidy among them.
        const char *o40 = "v40-nomina12-02-otrospagos-fonacot.xml";
        fila("40 nomina otros pagos", o40, OTROSPAGOS,
             QStringLiteral("1|999|099|Ajuste al neto|0.8300|NULL;2|2|035|Subs al Empleo mes|0.0000|NULL"));

        // A document discount, and a symbol outside Latin-1 in the description.
        const char *d40 = "v40-ingreso-02-valid-eku-finkok.xml";
        // 3824.15 less the discount 956.04 plus IVA 458.90 gives 3327.01.
        fila("40 descuento cabecera", d40, CABECERA,
             QStringLiteral("NULL|NULL|3824.150000|3327.010000|956.040000|MXN|NULL|4.000|I|Factura|"
                            "6F35D3B5-3651-5370-BC2C-14CDBE384CD7|2025-02-19 08:37:30.0000|2025-02-19 "
                            "08:37:30.0000|0|MCI7306249Y1|86000|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        // The description ends in a character outside Latin-1 that must be stored unchanged.
        fila("40 descuento lineas", d40, LINEAS,
             QStringLiteral("Portable tetris gamepad pro++ \u23FB|PIEZA|PIEZA|4.000000|956.040000|3824.150000|NULL|0|"
                            "empresa"));
        fila("40 descuento impuestos", d40, IMPUESTOS,
             QStringLiteral("IVA|16.000000|458.900000|IVA|16.000000|Trasladado"));

        // A real invoice: a fractional unit price over a large quantity.
        const char *r40 = "v40-ingreso-03-real-1concepto.xml";
        fila("40 real cabecera", r40, CABECERA,
             QStringLiteral("NULL|NULL|396.000000|459.360000|NULL|MXN|NULL|4.000|I|Factura|"
                            "04BF2854-FE7D-4377-9196-71248F060ABB|2022-01-12 12:39:34.0000|2022-01-12 "
                            "12:39:34.0000|0|MCI7306249Y1|54680|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        // 1200 pieces at 0.33 give the line amount 396.00.
        fila("40 real lineas", r40, LINEAS,
             QStringLiteral("BOLETOS USO DE VIAS Y AREAS PUBLICAS CON FOLIO Y PLECA DE CORTE|Pieza|Pieza|1200.000000|"
                            "0.330000|396.000000|NULL|0|empresa"));
        fila("40 real domicilio fiscal del receptor", r40, DIRECCION,
             QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|54700"));

        // IVA at rate zero is a transfer with a zero amount, not an exemption.
        const char *t40 = "v40-ingreso-05-iva-tasa0.xml";
        // Rate zero is still stored as a transfer row.
        fila("40 tasa cero impuestos", t40, IMPUESTOS, QStringLiteral("IVA|0.000000|0.000000|IVA|0.000000|Trasladado"));
        fila("40 tasa cero cabecera", t40, CABECERA,
             QStringLiteral("A|123456|15390.300000|15390.300000|NULL|MXN|NULL|4.000|I|Factura|"
                            "6D7434A6-E3F2-47AD-9E4C-08849946AFA0|2020-01-11 00:00:00.0000|2020-01-11 "
                            "00:00:00.0000|0|KIJ0906199R1|56820|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));

        // Not an object of tax: no tax rows at all.
        const char *s40 = "v40-ingreso-06-noobjeto-rfc-ampersand.xml";
        // No tax rows are stored for this document.
        fila("40 no objeto sin impuestos", s40, IMPUESTOS, QString());
        fila(
            "40 no objeto lineas", s40, LINEAS,
            QStringLiteral("SERVICIOS DE FACTURACION|E48|E48|1.000000|15390.300000|15390.300000|1234567890|0|empresa"));

        // Withheld ISR and IVA besides the transferred IVA.
        const char *w40 = "v40-ingreso-07-ret-isr-iva-finkok.xml";
        // 1250.30 + 200.05 − 125.03 − 133.37 = 1191.95, matching the total.
        fila("40 retenciones cabecera", w40, CABECERA,
             QStringLiteral("T|1000|1250.300000|1191.950000|NULL|MXN|NULL|4.000|I|Factura|"
                            "1E5A6E1B-9C1B-5319-BFED-123BD143A310|2024-06-12 02:20:02.0000|2024-06-12 "
                            "02:20:02.0000|0|ICV060329BY0|27200|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("40 retenciones impuestos", w40, IMPUESTOS,
             QStringLiteral("ISR|-1.000000|125.030000|ISR|-1.000000|Retenido;IVA|-1.000000|133.370000|IVA|-1.000000|"
                            "Retenido;IVA|16.000000|200.050000|IVA|16.000000|Trasladado"));

        // A foreign currency, every attribute in single quotes, the file on one line.
        const char *m40 = "v40-ingreso-08-moneda-amd-single-quotes.xml";
        // Series and folio are literally "Serie" and "Folio". 200 less the discount 1.00 plus 0.16
        // less two withholdings of 0.10 gives 198.96.
        fila("40 moneda cabecera", m40, CABECERA,
             QStringLiteral("Serie|Folio|200.000000|198.960000|1.000000|AMD|1.000000|4.000|I|Factura|"
                            "96B0ED9E-4F1A-43B0-B720-F77663891C68|2022-10-23 19:35:10.0000|2022-10-23 "
                            "19:35:10.0000|0|URE180429TM6|20000|NULL|<archivo>|1899-12-29 00:00:00.0000|1"));
        fila("40 moneda cliente", m40, CLIENTE,
             QStringLiteral("URE180429TM6|UNIVERSIDAD ROBOTICA ESPAÑOLA|UNIVERSIDAD ROBOTICA ESPAÑOLA|NULL|0|1"));
        fila("40 moneda impuestos", m40, IMPUESTOS,
             QStringLiteral("ISR|-1.000000|0.100000|ISR|-1.000000|Retenido;IVA|-1.000000|0.100000|IVA|-1.000000|"
                            "Retenido;IVA|16.000000|0.160000|IVA|16.000000|Trasladado"));

        // A balance in favour compensated: its other payment is stored, the compensation's figures are not.
        const char *c40 = "v40-nomina12-03-compensacion-saldos.xml";
        // The compensation's figures are not stored, only its other payment row with ORDEN 3.
        fila("40 nomina compensacion otros pagos", c40, OTROSPAGOS,
             QStringLiteral("1|999|099|Ajuste al neto|0.1300|NULL;2|2|035|Subs al Empleo mes|0.0000|NULL;"
                            "3|4|055|I.S.R. a compensar|263.5000|NULL"));
        fila("40 nomina compensacion deducciones", c40, DEDUCCIONES,
             QStringLiteral("I.M.S.S.|052|1|416.9800;I.S.R. mes|045|2|2272.2500"));
    }

    // Rebuilds and imports only when the row names a different file than the previous one, then
    // compares the query text with the expected one after putting the real path in place of the
    // placeholder.
    void almacena()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, sql);
        QFETCH(QString, esperado);
        const QString ruta = fixture(archivo);
        if (m_cargado != archivo) {
            nuevaBase();
            importa(ruta);
            // QVERIFY inside importa only leaves importa, so a failure is checked here. m_cargado
            // then stays cleared and the next row rebuilds.
            if (QTest::currentTestFailed())
                return;
            m_cargado = archivo;
        }
        QCOMPARE(consulta(sql), QString(esperado).replace(ARCHIVO, ruta));
    }

    // The record keeps the bytes of the source file (3.2) or of the copy (3.3, 4.0).
    void guardaLosBytesDelArchivo_data()
    {
        // Four files, each imported both with and without the bytes, for eight rows.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<bool>("daBytes");
        for (const bool daBytes : {true, false})
            for (const char *a : {"v32-ingreso-02-sat-anexo20-ejemplo.xml", "documento32.xml",
                                  "v33-ingreso-02-valid.xml", "v40-ejemplo-01-bom-global-relacionados-terceros.xml"})
                QTest::addRow("%s, %s", a, daBytes ? "bytes dados" : "leído del archivo")
                    << QString::fromLatin1(a) << daBytes;
    }
    void guardaLosBytesDelArchivo()
    {
        QFETCH(QString, archivo);
        QFETCH(bool, daBytes);
        nuevaBase();
        // A fresh database per row, so the single COMPROBANTE row read below is this import's.
        importa(fixture(archivo), daBytes);
        QSqlQuery q(m_con->baseDatos());
        QVERIFY(q.exec(QStringLiteral("SELECT COMPROBANTEXML FROM COMPROBANTE")) && q.next());
        // Whether or not the bytes were given, the stored XML must equal the file on disk byte for
        // byte.
        QCOMPARE(q.value(0).toByteArray(), leeArchivo(fixture(archivo)));
    }

    // The company's newest documents by their date, as many as asked; a
    // database that cannot be read says so instead of giving an empty list.
    void recientes()
    {
        // The three documents are dated 2025, 2022 and 2024, imported in that order.
        nuevaBase();
        for (const char *a : {"v40-ingreso-01-real-2conceptos.xml", "v40-ingreso-03-real-1concepto.xml",
                              "v40-ingreso-07-ret-isr-iva-finkok.xml"})
            importa(fixture(QLatin1String(a)));
        const int id = m_negocio->getIdnegocio();
        // Newest first: the 2025 document, then the 2024 one.
        const auto dos = TComprobante::recientes(id, 2, *m_con);
        QCOMPARE(dos.size(), 2);
        QCOMPARE(dos.at(0).uuid, QStringLiteral("C2832671-DA6D-11EF-A83D-00155D012007")); // 2025
        QCOMPARE(dos.at(1).uuid, QStringLiteral("1E5A6E1B-9C1B-5319-BFED-123BD143A310")); // 2024
        QCOMPARE(dos.at(1).serie, QStringLiteral("T"));
        QCOMPARE(dos.at(1).folio, QStringLiteral("1000"));
        // Asking for more than exist gives all three.
        QCOMPARE(TComprobante::recientes(id, 50, *m_con).size(), 3);
        // The next page starts where the first ended.
        const auto tercera = TComprobante::recientes(id, 2, *m_con, 2);
        // After skipping the first two, only the 2022 document is left.
        QCOMPARE(tercera.size(), 1);
        QVERIFY(tercera.at(0).uuid != dos.at(0).uuid && tercera.at(0).uuid != dos.at(1).uuid);
        QVERIFY(tercera.at(0).id > 0);
        QVERIFY(!tercera.at(0).rfcReceptor.isEmpty());
        // Another company id has no documents.
        QVERIFY(TComprobante::recientes(id + 1, 50, *m_con).isEmpty());
        // A connection to a file that does not exist: recientes must throw TError instead of
        // returning an empty list.
        TConexionSesion perdida;
        perdida.setDatabase(m_dir.filePath(QStringLiteral("no-existe.fdb")));
        perdida.setUsername(m_con->getUsername());
        perdida.setPassword(m_con->getPassword());
        QVERIFY_THROWS_EXCEPTION(TError, TComprobante::recientes(id, 50, perdida));
    }

    // A second document reuses the stored client, its postal code and its concept.
    void segundoDocumentoReutiliza()
    {
        // Both files have the same receiver, and their stored lines have the same description.
        nuevaBase();
        importa(fixture(QStringLiteral("v32-implocal-01.xml")));
        importa(fixture(QStringLiteral("v32-ingreso-02-sat-anexo20-ejemplo.xml")));
        // Two documents, but one client, one address, one postal code and one concept.
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), QStringLiteral("2"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")), QStringLiteral("1"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM DIRECCION")), QStringLiteral("1"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM CODIGOPOSTAL")), QStringLiteral("1"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM CONCEPTO")), QStringLiteral("1"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(DISTINCT IDCLIENTEFK) FROM COMPROBANTE")), QStringLiteral("1"));
    }

    // A new company's tax catalogue is empty: the taxes of its history are
    // catalogued as they are met (withheld ones at rate -1), not dropped.
    void catalogoDeImpuestosVacio()
    {
        nuevaBase();
        // DELETE returns no rows, so consulta gives an empty string on success.
        QCOMPARE(consulta(QStringLiteral("DELETE FROM IMPUESTO")), QString());
        importa(fixture(QStringLiteral("v32-ingreso-01-real-7conceptos.xml")));
        importa(fixture(QStringLiteral("bordes32.xml")));
        // The first file adds IVA 16 as a transfer and the second adds ISR at -1 as a withholding.
        QCOMPARE(consulta(IMPUESTOS), QStringLiteral("IVA|16.000000|646.210000|IVA|16.000000|Trasladado;"
                                                     "ISR|-1.000000|30.000000|ISR|-1.000000|Retenido"));
        importa(fixture(QStringLiteral("v32-implocal-01.xml")));
        // The third file also has IVA 16, and it reuses the catalogued row instead of adding a
        // second one.
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM IMPUESTO WHERE SIGLAIMPUESTO = 'IVA' AND TASA = 16")),
                 QStringLiteral("1"));
    }

    // Units are cached per company database: a second company gets its own.
    void unidadesPorEmpresa()
    {
        // The cache lives in the shared context, so it is emptied to make the count below depend
        // only on this test.
        m_ctx.unidades.clear();
        nuevaBase();
        importa(fixture(QStringLiteral("v32-ingreso-02-sat-anexo20-ejemplo.xml")));
        QCOMPARE(consulta(QStringLiteral("SELECT NOMBREUNIDADMEDIDA FROM UNIDADMEDIDA")), QStringLiteral("LTE"));
        nuevaBase();
        importa(fixture(QStringLiteral("v32-implocal-01.xml")));
        // The second database gets its own LTE row instead of reusing the first database's cached
        // id.
        QCOMPARE(consulta(QStringLiteral("SELECT NOMBREUNIDADMEDIDA FROM UNIDADMEDIDA")), QStringLiteral("LTE"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTECONCEPTO WHERE IDUNIDADFK IS NOT NULL")),
                 QStringLiteral("1"));
        // One cache entry per company database.
        QCOMPARE(m_ctx.unidades.size(), 2);
    }

    // A value that does not convert raises; the file's transaction leaves nothing behind.
    void conversionFallidaNoDejaNada_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("a");
        const QString n11 = QStringLiteral("v32-nomina11-08-sat-ejemplo.xml");
        // Each row replaces one attribute with text that cannot be converted: a thousands comma, a
        // percent sign, a word, 30 February, or a day-first date.
        QTest::newRow("total") << n11 << QStringLiteral("total=\"40600.00\"") << QStringLiteral("total=\"40,600.00\"");
        QTest::newRow("tasa") << n11 << QStringLiteral("tasa=\"16.00\"") << QStringLiteral("tasa=\"16%\"");
        QTest::newRow("TipoDeduccion") << n11 << QStringLiteral("TipoDeduccion=\"001\"")
                                       << QStringLiteral("TipoDeduccion=\"uno\"");
        // The employee's start date follows one rule in both payroll versions.
        QTest::newRow("FechaInicioRelLaboral 1.1") << n11 << QStringLiteral("FechaInicioRelLaboral=\"2012-01-01\"")
                                                   << QStringLiteral("FechaInicioRelLaboral=\"2012-02-30\"");
        QTest::newRow("FechaInicioRelLaboral 1.2")
            << QStringLiteral("v40-nomina12-01-ordinaria.xml") << QStringLiteral("FechaInicioRelLaboral=\"2024-11-01\"")
            << QStringLiteral("FechaInicioRelLaboral=\"01/11/2024\"");
    }
    void conversionFallidaNoDejaNada()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, de);
        QFETCH(QString, a);
        // The replacement is checked first, so a row cannot pass without changing the file.
        QString texto = QString::fromUtf8(leeArchivo(fixture(archivo)));
        QVERIFY(texto.contains(de));
        texto.replace(de, a);
        // Every row rewrites the same file in the temporary folder, truncating the previous
        // content.
        const QString ruta = m_dir.filePath(QStringLiteral("malo.xml"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toUtf8());
        f.close();
        nuevaBase();
        // The conversion error leaves importa before its commit, so neither the document nor its
        // client may remain.
        QVERIFY_THROWS_EXCEPTION(EConvertError, importa(ruta));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM COMPROBANTE")), QStringLiteral("0"));
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM CLIENTE")), QStringLiteral("0"));
    }

    // A payment value that does not convert or fit fails the document: nothing
    // of it is left.
    void pagoFallidoNoDejaNada_data()
    {
        QTest::addColumn<QString>("de");
        QTest::addColumn<QString>("a");
        // True expects EConvertError; false expects TError.
        QTest::addColumn<bool>("conversion"); // EConvertError, else a refused write
        QTest::newRow("FechaPago") << QStringLiteral("FechaPago=\"2019-10-29T13:29:00\"")
                                   << QStringLiteral("FechaPago=\"29/10/2019\"") << true;
        QTest::newRow("ImpPagado") << QStringLiteral("ImpPagado=\"4000.00\"")
                                   << QStringLiteral("ImpPagado=\"4,000.00\"") << true;
        QTest::newRow("NumParcialidad") << QStringLiteral("NumParcialidad=\"1\"")
                                        << QStringLiteral("NumParcialidad=\"uno\"") << true;
        // Adds a NumOperacion of 101 characters right after Monto, which the database refuses to
        // store.
        QTest::newRow("NumOperacion más larga que su columna")
            << QStringLiteral("Monto=\"4000.00\"")
            << QStringLiteral("Monto=\"4000.00\" NumOperacion=\"%1\"").arg(QString(101, QLatin1Char('7'))) << false;
    }
    void pagoFallidoNoDejaNada()
    {
        QFETCH(QString, de);
        QFETCH(QString, a);
        QFETCH(bool, conversion);
        QString texto = QString::fromUtf8(leeArchivo(fixture(QStringLiteral("v33-pagos10-05.xml"))));
        QVERIFY(texto.contains(de));
        texto.replace(de, a);
        const QString ruta = m_dir.filePath(QStringLiteral("pago-malo.xml"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toUtf8());
        f.close();
        nuevaBase();
        if (conversion)
            QVERIFY_THROWS_EXCEPTION(EConvertError, importa(ruta));
        else
            QVERIFY_THROWS_EXCEPTION(TError, importa(ruta));
        // The receipt, its payments and its paid documents must all be absent.
        for (const char *tabla : {"COMPROBANTE", "PAGO", "DOCUMENTORELACIONADO"})
            QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(tabla))),
                     QStringLiteral("0"));
    }

    // Payments 2.0 are read from the DOM of a 4.0 document as 1.0 ones from a
    // 3.3 one; a paid document already held is linked.
    void pagos20_data()
    {
        // Payments are stored here with Guardado::guardaPagos directly, not through a full import.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("pagos");
        QTest::addColumn<QString>("sqlDocumentos");
        QTest::addColumn<QString>("documentos");
        // The ten optional payment columns that every row expects as NULL.
        const QString nulos = QStringLiteral("NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL");
        QTest::newRow("v40-pagos20-01-iva16-sat970701.xml")
            << QStringLiteral("v40-pagos20-01-iva16-sat970701.xml")
            << QStringLiteral("2.0|2020-01-02|03|MXN|NULL|17852.750000|%1|5B64ADA3-AA4C-40B4-A2F5-572CED52BE31")
                   .arg(nulos)
            << DOCUMENTOSPAGADOS
            << QStringLiteral("6D7434A6-E3F2-47AD-9E4C-08849946AFA0|1|17852.75|17852.75|0.00|1|17852.750000");
        // Two payments; only the first paid document is held, so only it is linked (1) and the
        // second reads NULL.
        QTest::newRow("v40-pagos20-02-2pagos-retenciones.xml")
            << QStringLiteral("v40-pagos20-02-2pagos-retenciones.xml")
            << QStringLiteral("2.0|2023-05-20|03|MXN|1.000000|14072.730000|%1|AF5FFF1F-8AA2-5279-BFA3-737F39C6EE9F;"
                              "2.0|2023-05-22|03|MXN|1.000000|2313.600000|%1|AF5FFF1F-8AA2-5279-BFA3-737F39C6EE9F")
                   .arg(nulos)
            << DOCUMENTOSPAGADOS
            << QStringLiteral("555E3C48-C6C5-5FCC-BAF5-18C9E953FE59|1|14072.73|14072.73|0.00|1|14072.730000;"
                              "AB595AD4-E1A8-5A8B-B1B1-E7EE6D4AB7B0|1|2313.60|2313.60|0.00|NULL|2313.600000");
        QTest::newRow("v40-pagos20-03-38-doctos.xml")
            << QStringLiteral("v40-pagos20-03-38-doctos.xml")
            << QStringLiteral("2.0|2023-06-01|03|MXN|1.000000|3475821.960000|%1|39005409-DFE4-4260-B75A-FB11FB0522FE")
                   .arg(nulos)
            << QStringLiteral("SELECT COUNT(*), COUNT(COMPROBANTERELACIONADO) FROM DOCUMENTORELACIONADO")
            << QStringLiteral("38|0");
    }
    void pagos20()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, sqlDocumentos);
        nuevaBase();
        QDomDocument d = Xml::cargaArchivo(fixture(archivo));
        // The stamp supplies the UUID given to the receipt record.
        const QDomElement timbre =
            d.elementsByTagNameNS(Xml::nsTfd(), QStringLiteral("TimbreFiscalDigital")).item(0).toElement();
        // IdDocumento of the first paid document, or empty when the file has none.
        const QString pagado = d.elementsByTagNameNS(Pagos::ns20(), QStringLiteral("DoctoRelacionado"))
                                   .item(0)
                                   .toElement()
                                   .attribute(QStringLiteral("IdDocumento"));
        TTransaccion tx(*m_con);
        QVERIFY(tx.activa());
        // The first paid document is held (its UUID as stored: upper case).
        if (!pagado.isEmpty()) {
            TComprobante factura;
            factura.setNegocio(m_negocio);
            // Upper case so the stored UUID matches the form the payment storage links against.
            factura.setUuid(pagado.toUpper());
            factura.setTipocomprobante(TComprobante::TIPO_COMP_33_INGRESO);
            QVERIFY(TComprobante::saveOrUpdate(factura, *m_con));
        }
        TComprobante recibo;
        recibo.setNegocio(m_negocio);
        recibo.setUuid(timbre.attribute(QStringLiteral("UUID")).toUpper());
        recibo.setTipocomprobante(TComprobante::TIPO_COMP_33_PAGO);
        // The saved receipt is the parent record for the payments stored next.
        const auto guardado = TComprobante::saveOrUpdate(recibo, *m_con);
        QVERIFY(guardado);
        Guardado::guardaPagos(d.documentElement(), *guardado, *m_con);
        QVERIFY(tx.commit());
        // QTEST compares against this row's "pagos" column.
        QTEST(consulta(PAGOS), "pagos");
        QTEST(consulta(sqlDocumentos), "documentos");

        // The amounts paid are FLOAT columns: each comes back with the seven
        // significant digits the engine keeps (cents are lost from 100000.00 up).
        const QDomNodeList doctos = d.elementsByTagNameNS(Pagos::ns20(), QStringLiteral("DoctoRelacionado"));
        QSqlQuery q(m_con->baseDatos());
        QVERIFY(q.exec(QStringLiteral("SELECT IMPPAGADO FROM DOCUMENTORELACIONADO ORDER BY IDDOCUMENTORELACIONADO")));
        for (int i = 0; i < doctos.size(); ++i) {
            QVERIFY(q.next());
            const double enXml = doctos.item(i).toElement().attribute(QStringLiteral("ImpPagado")).toDouble();
            // Relative tolerance of 5e-7: for 100000.00 it allows 0.05, so lost cents still pass,
            // while a zero amount must come back exactly zero.
            QVERIFY2(qAbs(q.value(0).toDouble() - enXml) <= enXml * 5e-7,
                     qPrintable(QStringLiteral("%1 / %2").arg(q.value(0).toString()).arg(enXml, 0, 'f', 2)));
        }
        // No stored rows beyond the XML's paid documents.
        QVERIFY(!q.next());
    }

    // An employee already stored is linked unchanged.
    void empleadoExistente()
    {
        nuevaBase();
        // Stored with the same CURP as the payroll file's employee and a different position.
        TEmpleado e;
        e.setCurp(QStringLiteral("FXXH921011HDGBPZ50"));
        e.setPuesto(QStringLiteral("Director"));
        QVERIFY(TEmpleado::saveOrUpdate(e, *m_con));
        importa(fixture(QStringLiteral("v32-nomina11-08-sat-ejemplo.xml")));
        // The import added no second employee and left the position as Director.
        QCOMPARE(consulta(QStringLiteral("SELECT COUNT(*), MIN(PUESTO) FROM EMPLEADO")), QStringLiteral("1|Director"));
        // The receipt links to the pre-stored employee, the only one, with id 1.
        QCOMPARE(consulta(QStringLiteral("SELECT IDEMPLEADOFK FROM NOMINACOMPROBANTEEMPLEADO")), QStringLiteral("1"));
    }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TstImportMapeo)
#include "tst_importmapeo.moc"
