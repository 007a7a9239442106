// bench-emision [--repeticiones R] [--compara K] [N...] (default 1000 10000,
// 3 runs, 200 compared): issues N invoices with one TMotorCfdi40 (per invoice
// calcula, construye and sella: the checks against the catalogues, the
// amounts, the document, its schema, its cadena original and its seal)
// against the limit of the same work done with libxml2, libxslt and OpenSSL
// directly (see Limite). Each run is a process of its own, so that its peak
// memory (VmHWM) is its own; the engine's and the limit's runs are
// interleaved R times and the medians printed. Before timing, the first K
// invoices go through both and must give the same cadena and the same seal.
// Beside each of the engine's invoices, outside its timed part, the sealing
// key is opened once more by itself, to show what the engine's two openings
// per invoice cost.
//
// The invoices are generated from a fixed seed, invoice i from seed + i (the
// first 1,000 of a run of 10,000 are those of a run of 1,000), outside the
// timed part: 1 to 10 lines, each one of IVA 16 %, IVA 0 %, IVA exento,
// IEPS 8 % with IVA 16 %, fees (IVA 16 % with ISR 10 % and two thirds of the
// IVA withheld; legal persons only) or not subject to tax (ObjetoImp 01);
// five receivers. Issuer: the SAT's test CSD of EKU9003173C9.
#include "CertificadoSello.h"
#include "Decimal.h"
#include "Factura.h"
#include "MotorCfdi40.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QTimeZone>

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The seed of invoice 0. genera() seeds invoice i with kSemilla + i, so changing it changes every
// invoice of the engine's runs and the limit's runs alike, and both stay comparable.
constexpr quint32 kSemilla = 20250310;
// The one password used for the sealing key: by csd() for the engine, and by abreLlave() for the
// limit and for the extra key opening in corre().
const char *const kPassword = "12345678a";
const char *const kNs = "http://www.sat.gob.mx/cfd/4";
const char *const kNsXsi = "http://www.w3.org/2001/XMLSchema-instance";
// Resolved through the catalog loaded in Limite's constructor, never fetched; the limit compiles
// its schema from it once.
const char *const kUrlEsquema = "http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd";
// The stylesheet that turns a document into its cadena; resolved through the same catalog as the
// schema and compiled once per Limite.
const char *const kUrlCadena = "http://www.sat.gob.mx/sitio_internet/cfd/4/cadenaoriginal_4_0/cadenaoriginal_4_0.xslt";
const char *const kLugar = "86000";
const char *const kSerie = "A";

// ── The invoices ──

struct Receptor {
    const char *rfc, *nombre, *regimen, *codigoPostal, *uso;
    // Decides whether genera() may give a line the Honorarios profile; for the other receivers
    // that draw becomes Iva16.
    bool moral;
};
// genera() picks a receiver by index, so reordering or adding entries changes every generated
// invoice.
const Receptor kReceptores[] = {
    {"MCI7306249Y1", "MUNICIPIO DE CUAUTITLAN IZCALLI", "603", "54700", "G03", true},
    {"URE180429TM6", "UNIVERSIDAD ROBOTICA ESPAÑOLA", "601", "64000", "G01", true},
    {"KIJ0906199R1", "KERNEL INDUSTIA JUGUETERA", "601", "44100", "G03", true},
    {"XIQB891116QE4", "BERENICE XIMO QUEZADA", "612", "88000", "G03", false},
    {"CACX7605101P8", "XOCHILT CASAS CHAVEZ", "612", "36257", "G01", false},
};

struct Articulo {
    // A null unidad means no Unidad attribute: factura() passes an empty QString and emite() skips
    // the attribute.
    const char *descripcion, *claveProdServ, *claveUnidad, *unidad;
};
// Index 5 is forced for Ieps8 lines and index 7 for Honorarios lines; every other line draws from
// indices 0 to 6, so index 7 appears only with fees.
const Articulo kArticulos[] = {
    {"SERVICIO DE MANTENIMIENTO", "72101500", "E48", "Servicio"},
    {"ASESORÍA FISCAL", "84111500", "E48", "Servicio"},
    {"REFACCIÓN PARA BOMBA", "40151500", "H87", "Pieza"},
    {"PAPELERÍA", "44121600", "H87", "Pieza"},
    {"EQUIPO DE CÓMPUTO", "43211500", "H87", "Pieza"},
    {"REFRESCO 600 ML", "50202306", "H87", "Pieza"},
    {"CEMENTO GRIS", "30111601", "KGM", nullptr},
    {"HONORARIOS", "80111600", "E48", nullptr},
};
// genera() draws one index per invoice; factura() and emite() both read this table by that index.
const char *const kFormasPago[] = {"01", "03", "04", "28"};

// The tax profile of one line. factura() and emite() each translate it into taxes and must stay in
// step, or compara() fails.
enum class Perfil { Iva16, Iva0, IvaExento, Ieps8, Honorarios, SinObjeto };

struct Linea {
    Perfil perfil;
    // Fixed point with six decimals: 1.5 is 1500000.
    qint64 cantidad, valor; // millionths
    int articulo;
    std::string descripcion;
};

// One invoice as plain values, from which the engine's TFactura is made and
// which the limit reads as it is.
struct Plan {
    // Zero-based; both the engine's folio and the limit's Folio attribute are numero + 1.
    int numero;
    int receptor;
    int formaPago;
    qint64 segundos; // after the base instant
    std::vector<Linea> lineas;
};

// The base instant: 10 March 2025, 12:00 in the Tiempo del Centro (UTC−6).
const QDateTime &instanteBase()
{
    // Built once, on first use; the offset is a fixed −6 h, so no daylight-saving rule applies.
    static const QDateTime t(QDate(2025, 3, 10), QTime(12, 0), QTimeZone(-6 * 3600));
    return t;
}

Plan genera(int i)
{
    // Seeded per invoice, so invoice i is the same whatever N is and whichever process makes it.
    // The order of the draws below fixes every value, so reordering them changes all invoices.
    QRandomGenerator azar(kSemilla + quint32(i));
    Plan p;
    p.numero = i;
    p.receptor = int(azar.bounded(int(std::size(kReceptores))));
    p.formaPago = int(azar.bounded(int(std::size(kFormasPago))));
    p.segundos = i;
    const bool moral = kReceptores[p.receptor].moral;
    // bounded(10) gives 0 to 9, so each invoice has 1 to 10 lines.
    const int lineas = 1 + int(azar.bounded(10));
    for (int k = 0; k < lineas; ++k) {
        Linea l;
        // Out of 100: 0–39 Iva16, 40–49 Iva0, 50–59 exento, 60–69 Ieps8, 70–84 fees (Iva16 for a
        // natural person, who thus gets Iva16 with 55 in 100), 85–99 not subject.
        const int sorteo = int(azar.bounded(100));
        l.perfil = sorteo < 40   ? Perfil::Iva16
                   : sorteo < 50 ? Perfil::Iva0
                   : sorteo < 60 ? Perfil::IvaExento
                   : sorteo < 70 ? Perfil::Ieps8
                   : sorteo < 85 ? (moral ? Perfil::Honorarios : Perfil::Iva16)
                                 : Perfil::SinObjeto;
        // With 70 in 100, a whole quantity from 1 to 20; otherwise 1.00 to 19.99. For example, a
        // draw of 250 gives 350 × 10000 = 3500000, that is 3.5.
        l.cantidad = azar.bounded(100) < 70 ? qint64(1 + azar.bounded(20)) * 1000000
                                            : qint64(100 + azar.bounded(1900)) * 10000;
        // Unit value from 1.00 to 5000.99 in steps of 0.01, so it never needs more than two
        // decimals.
        l.valor = qint64(100 + azar.bounded(500000)) * 10000;
        // Ieps8 and fee lines take their article with no draw, so those lines consume one draw
        // fewer than the others.
        l.articulo = l.perfil == Perfil::Honorarios ? 7 : l.perfil == Perfil::Ieps8 ? 5 : int(azar.bounded(7));
        // The description carries the invoice and line number, so no two lines of a run share it.
        l.descripcion = std::string(kArticulos[l.articulo].descripcion) + " ORDEN " + std::to_string(i) + "-"
                        + std::to_string(k + 1);
        p.lineas.push_back(std::move(l));
    }
    return p;
}

TImpuestoConcepto impuesto(const char *clave, const char *factor, qint64 tasa)
{
    // A negative rate means an exempt factor with no TasaOCuota; otherwise the rate is in
    // millionths, so 160000 becomes 0.160000.
    return {QLatin1String(clave), QLatin1String(factor),
            tasa < 0 ? std::nullopt : std::optional<TDecimal>(TDecimal::millonesimas(tasa)), std::nullopt};
}

TFactura factura(const Plan &p)
{
    // The engine's input, built from the same plan that emite() reads directly; each value here
    // must match what emite() writes, or compara() reports a difference.
    TFactura f;
    f.serie = QLatin1String(kSerie);
    f.formaPago = QLatin1String(kFormasPago[p.formaPago]);
    f.metodoPago = QStringLiteral("PUE");
    f.lugarExpedicion = QLatin1String(kLugar);
    // The issuer is fixed and equals the one emite() writes.
    f.emisor = {QStringLiteral("EKU9003173C9"), QStringLiteral("ESCUELA KEMPER URGATE"), QStringLiteral("601")};
    const Receptor &r = kReceptores[p.receptor];
    f.receptor.rfc = QLatin1String(r.rfc);
    f.receptor.nombre = QString::fromUtf8(r.nombre);
    f.receptor.regimenFiscal = QLatin1String(r.regimen);
    f.receptor.domicilioFiscal = QLatin1String(r.codigoPostal);
    f.receptor.usoCfdi = QLatin1String(r.uso);
    for (const Linea &l : p.lineas) {
        const Articulo &a = kArticulos[l.articulo];
        TConceptoFactura c;
        c.claveProdServ = QLatin1String(a.claveProdServ);
        c.cantidad = TDecimal::millonesimas(l.cantidad);
        c.claveUnidad = QLatin1String(a.claveUnidad);
        c.unidad = a.unidad ? QLatin1String(a.unidad) : QString();
        c.descripcion = QString::fromStdString(l.descripcion);
        c.valorUnitario = TDecimal::millonesimas(l.valor);
        // 01 only for SinObjeto, which gets no taxes in the switch below; every other profile is
        // 02.
        c.objetoImp = l.perfil == Perfil::SinObjeto ? QStringLiteral("01") : QStringLiteral("02");
        switch (l.perfil) {
        case Perfil::Iva16: c.traslados = {impuesto("002", "Tasa", 160000)}; break;
        case Perfil::Iva0: c.traslados = {impuesto("002", "Tasa", 0)}; break;
        case Perfil::IvaExento: c.traslados = {impuesto("002", "Exento", -1)}; break;
        case Perfil::Ieps8: c.traslados = {impuesto("003", "Tasa", 80000), impuesto("002", "Tasa", 160000)}; break;
        case Perfil::Honorarios:
            c.traslados = {impuesto("002", "Tasa", 160000)};
            // 106667 millionths is 0.106667, two thirds of 0.16 (0.1066666…) rounded to six
            // places; 100000 is 0.10.
            c.retenciones = {impuesto("001", "Tasa", 100000), impuesto("002", "Tasa", 106667)};
            break;
        case Perfil::SinObjeto: break;
        }
        f.conceptos.append(std::move(c));
    }
    return f;
}

QDateTime fecha(const Plan &p)
{
    // Invoice i is dated i seconds after the base instant, the same on both sides.
    return instanteBase().addSecs(p.segundos);
}

// ── The limit ──

// Exact amounts in millionths, with the engine's rules (Importes.h): products
// and roundings half away from zero.
qint64 producto(qint64 a, qint64 b)
{
    // The product of two millionth amounts is taken in 128 bits so it cannot overflow before the
    // division. For example, 2000000 × 1234560000 / 1000000 = 2469120000, that is 2 × 1234.56 =
    // 2469.12.
    const __int128 p = __int128(a) * b;
    __int128 q = p / 1000000;
    const __int128 r = p % 1000000;
    // Half away from zero. For example, 1500000 × 333 = 499500000 gives q = 499 and r = 500000;
    // since 2r ≥ 1000000, q becomes 500.
    if ((r < 0 ? -r : r) * 2 >= 1000000)
        q += p < 0 ? -1 : 1;
    return qint64(q);
}

const qint64 kPotencias[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

qint64 redondea(qint64 v, int decimales)
{
    // f = 10^(6 − decimales). For 2 decimals f = 10000: 1234567 gives 1230000, and −1235000 gives
    // q = −123, r = −5000, rounded to −1240000.
    const qint64 f = kPotencias[6 - decimales];
    qint64 q = v / f;
    const qint64 r = v % f;
    if ((r < 0 ? -r : r) * 2 >= f)
        q += v < 0 ? -1 : 1;
    return q * f;
}

int decimalesNecesarios(qint64 v)
{
    // Strips trailing zeros to find the decimals a value needs: 1230000 gives 2, 1234567 gives 6,
    // and any whole number (including 0) gives 0.
    int d = 6;
    while (d > 0 && v % 10 == 0) {
        v /= 10;
        --d;
    }
    return d;
}

// The value rounded to `decimales`, written with exactly that many.
const char *texto(char *b, qint64 v, int decimales)
{
    // Rounding first makes the fraction fit the requested decimals. entero truncates toward zero,
    // and the fraction is taken from the absolute value.
    v = redondea(v, decimales);
    const qint64 entero = v / 1000000;
    const qint64 fraccion = (v < 0 ? -v : v) % 1000000 / kPotencias[6 - decimales];
    // %lld prints no sign for an entero of 0, so the minus sign is added by hand: −500000 at 2
    // decimals gives "-0.50". When entero is non-zero, the sign comes with it.
    if (decimales == 0)
        std::snprintf(b, 40, "%s%lld", v < 0 && entero == 0 ? "-" : "", static_cast<long long>(entero));
    else
        std::snprintf(b, 40, "%s%lld.%0*lld", v < 0 && entero == 0 ? "-" : "", static_cast<long long>(entero),
                      decimales, static_cast<long long>(fraccion));
    return b;
}

const char *textoMinimo(char *b, qint64 v, int minimo)
{
    // At least minimo decimals, more if the value needs them: (3000000, 0) gives "3", (5000000, 2)
    // gives "5.00", and (1234500, 2) gives "1.2345".
    return texto(b, v, std::max(minimo, decimalesNecesarios(v)));
}

const xmlChar *x(const char *s)
{
    // libxml2 takes xmlChar strings; this only reinterprets the same bytes.
    return reinterpret_cast<const xmlChar *>(s);
}

// A libxslt error handler that drops every message.
void sinMensajes(void *, const char *, ...) {}

QByteArray leeArchivo(const QString &ruta)
{
    QFile f(ruta);
    // qFatal ends the process, so callers never get an empty array back for a missing file.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(ruta));
    return f.readAll();
}

// The CPU time of this thread: on a machine whose cores are shared, what the
// work itself took, without the time spent waiting for a core.
qint64 cpuNs()
{
    // CLOCK_THREAD_CPUTIME_ID counts only this thread, so work done by any other thread is not
    // included.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The sealing key opened as the engine opens it: the encrypted PKCS#8
// (PBES2: PBKDF2 with 2048 iterations, 3DES) decrypted, then made a key.
EVP_PKEY *abreLlave(const QByteArray &key)
{
    const auto *p = reinterpret_cast<const unsigned char *>(key.constData());
    // d2i_X509_SIG advances p. Each step runs only if the one before it succeeded, and any failure
    // ends in qFatal. The caller owns the returned key and must free it with EVP_PKEY_free.
    X509_SIG *cifrada = d2i_X509_SIG(nullptr, &p, long(key.size()));
    PKCS8_PRIV_KEY_INFO *info = cifrada ? PKCS8_decrypt(cifrada, kPassword, int(std::strlen(kPassword))) : nullptr;
    EVP_PKEY *llave = info ? EVP_PKCS82PKEY(info) : nullptr;
    PKCS8_PRIV_KEY_INFO_free(info);
    X509_SIG_free(cifrada);
    if (!llave)
        qFatal("the key does not open");
    return llave;
}

// What the engine does per invoice, with nothing else: the amounts (in
// 64-bit millionths), the document built as a libxml2 tree (no text written
// and parsed again), validated against the compiled schema, its cadena
// original by the compiled stylesheet, SHA-256/RSA of it with the key
// decrypted once (EVP_DigestSign), in base64 as Sello, and the document
// written out as UTF-8 text. No catalogue checks, no certificate checks,
// no check of the seal; the place of issue's offset (UTC−6) is fixed. It
// writes the invoices genera() makes: MXN, no discounts, no global
// information, no related documents.
class Limite
{
public:
    explicit Limite(const QString &programa)
    {
        // Sets up libxml2 before any parsing, catalog or schema call below.
        xmlInitParser();
        // The SAT's addresses through the program folder's catalog, never the network.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        // The catalog has to be loaded before the schema and the stylesheet are parsed, since both
        // are named by URLs that it maps to files under the program folder.
        xmlCatalogSetDefaults(XML_CATA_ALLOW_ALL);
        if (xmlLoadCatalog(QFile::encodeName(programa + QStringLiteral("sat/catalog.xml")).constData()) != 0)
            qFatal("limit: cannot load sat/catalog.xml");
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(kUrlEsquema);
        // The parser context is freed whether or not parsing worked; only the compiled schema is
        // kept.
        m_esquema = parser ? xmlSchemaParse(parser) : nullptr;
        xmlSchemaFreeParserCtxt(parser);
        if (!m_esquema)
            qFatal("limit: the schema does not compile");
        // One validation context, reused for every invoice emite() validates.
        m_valida = xmlSchemaNewValidCtxt(m_esquema);
        // The SAT's stylesheets declare version 2.0: libxslt's warnings about it go.
        xsltSetGenericErrorFunc(nullptr, sinMensajes);
        // Besides a null result, the stylesheet's own error count is checked, since compiling can
        // report errors and still return a stylesheet.
        m_cadena = xsltParseStylesheetFile(x(kUrlCadena));
        // Restores libxslt's default handler, so errors after compilation are reported again.
        xsltSetGenericErrorFunc(nullptr, nullptr);
        if (!m_cadena || m_cadena->errors > 0)
            qFatal("limit: the stylesheet does not compile");

        const QByteArray cer = leeArchivo(QStringLiteral(TABULO_TESTDATA "/certs/csd/EKU9003173C9.cer"));
        const QByteArray key = leeArchivo(QStringLiteral(TABULO_TESTDATA "/certs/csd/EKU9003173C9.key"));
        const auto *p = reinterpret_cast<const unsigned char *>(cer.constData());
        X509 *cert = d2i_X509(nullptr, &p, long(cer.size()));
        if (!cert)
            qFatal("limit: unreadable certificate");
        const ASN1_INTEGER *serie = X509_get0_serialNumber(cert);
        // The serial number's raw integer bytes are taken as the text of NoCertificado, with no
        // decimal conversion.
        m_noCertificado.assign(reinterpret_cast<const char *>(ASN1_STRING_get0_data(serie)),
                               size_t(ASN1_STRING_length(serie)));
        X509_free(cert);
        // The certificate's DER in base64 for the Certificado attribute; computed once and written
        // into every invoice.
        m_certificado = cer.toBase64().toStdString();
        // Decrypted once for the whole run, unlike the engine, which opens the key inside
        // construye and sella.
        m_llave = abreLlave(key);
        m_firma = EVP_MD_CTX_new();
        // gmtime_r in emite() reads m_base + seconds as the local clock. 12:00 at −06:00 is 18:00
        // UTC, and subtracting 6 h makes gmtime_r show 12:00.
        m_base = instanteBase().toSecsSinceEpoch() - 6 * 3600;
    }
    ~Limite()
    {
        // Frees the handles, then clears libxslt's and libxml2's global state.
        EVP_MD_CTX_free(m_firma);
        EVP_PKEY_free(m_llave);
        xsltFreeStylesheet(m_cadena);
        xmlSchemaFreeValidCtxt(m_valida);
        xmlSchemaFree(m_esquema);
        xsltCleanupGlobals();
        xmlCleanupParser();
    }
    // Not copyable: it owns raw library handles that the destructor frees.
    Limite(const Limite &) = delete;
    Limite &operator=(const Limite &) = delete;

    struct Sellado {
        // xml is the written document, cadena the stylesheet's output, and sello the base64 text
        // of the signature.
        QByteArray xml, cadena, sello;
    };

    // The sealed document; with `salida`, its bytes, cadena and seal.
    qsizetype emite(const Plan &p, Sellado *salida = nullptr)
    {
        // Amounts.
        struct Impuesto {
            const char *impuesto, *factor;
            // A rate of −1 marks an exempt factor, whose importe stays 0 and which writes no rate
            // or amount.
            qint64 tasa; // −1: Exento
            // Both are exact millionths; they are rounded only in the totals.
            qint64 base = 0, importe = 0;
        };
        struct Concepto {
            qint64 importe;
            // At most two taxes of each kind per line: Ieps8 has two transfers and Honorarios has
            // two retentions.
            Impuesto traslados[2];
            int nTraslados = 0;
            Impuesto retenciones[2];
            int nRetenciones = 0;
        };
        std::vector<Concepto> conceptos;
        conceptos.reserve(p.lineas.size());
        // Transfers are grouped by tax, factor and rate; the profiles produce four distinct groups
        // at most.
        Impuesto grupos[8];
        int nGrupos = 0;
        // Retentions are grouped by tax code only, and the profiles use two codes.
        Impuesto retenidos[2];
        int nRetenidos = 0;
        qint64 suma = 0;
        // The number of decimals used for every amount at concept level across the invoice: at
        // least 2, raised to what any line's amounts need.
        int decimalesConceptos = 2;
        for (const Linea &l : p.lineas) {
            Concepto c{};
            // The exact product, not rounded to cents. Quantity and value each have at most two
            // decimals, so importe has at most four. For example, 3.5 × 1234.57 = 4320.995.
            c.importe = producto(l.cantidad, l.valor);
            const auto traslado = [&](const char *imp, const char *factor, qint64 tasa) {
                // Each transfer's base is the concept's importe; an exempt transfer carries
                // importe 0.
                c.traslados[c.nTraslados++] = {imp, factor, tasa, c.importe, tasa < 0 ? 0 : producto(c.importe, tasa)};
            };
            const auto retencion = [&](const char *imp, qint64 tasa) {
                c.retenciones[c.nRetenciones++] = {imp, "Tasa", tasa, c.importe, producto(c.importe, tasa)};
            };
            switch (l.perfil) {
            case Perfil::Iva16: traslado("002", "Tasa", 160000); break;
            case Perfil::Iva0: traslado("002", "Tasa", 0); break;
            case Perfil::IvaExento: traslado("002", "Exento", -1); break;
            case Perfil::Ieps8:
                traslado("003", "Tasa", 80000);
                traslado("002", "Tasa", 160000);
                break;
            case Perfil::Honorarios:
                traslado("002", "Tasa", 160000);
                retencion("001", 100000);
                retencion("002", 106667);
                break;
            case Perfil::SinObjeto: break;
            }
            // The most decimals that any amount of this line needs: 4320.995 raises d to 3, so
            // every concept amount of the invoice is then written with three decimals.
            int d = decimalesNecesarios(c.importe);
            for (int t = 0; t < c.nTraslados; ++t) {
                const Impuesto &i = c.traslados[t];
                d = std::max({d, decimalesNecesarios(i.base), decimalesNecesarios(i.importe)});
                int g = 0;
                // A linear search for a matching group. A group's first appearance fixes its
                // place, which is the order of the Traslado nodes in the summary.
                while (g < nGrupos
                       && !(std::strcmp(grupos[g].impuesto, i.impuesto) == 0
                            && std::strcmp(grupos[g].factor, i.factor) == 0 && grupos[g].tasa == i.tasa))
                    ++g;
                if (g == nGrupos)
                    grupos[nGrupos++] = {i.impuesto, i.factor, i.tasa};
                grupos[g].base += i.base;
                grupos[g].importe += i.importe;
            }
            for (int t = 0; t < c.nRetenciones; ++t) {
                const Impuesto &i = c.retenciones[t];
                d = std::max({d, decimalesNecesarios(i.base), decimalesNecesarios(i.importe)});
                int g = 0;
                // Matched by tax code alone, since the summary's Retencion has no base, factor or
                // rate.
                while (g < nRetenidos && std::strcmp(retenidos[g].impuesto, i.impuesto) != 0)
                    ++g;
                if (g == nRetenidos)
                    retenidos[nRetenidos++] = {i.impuesto, "Tasa", 0};
                retenidos[g].importe += i.importe;
            }
            decimalesConceptos = std::max(decimalesConceptos, d);
            suma += c.importe;
            conceptos.push_back(c);
        }
        // The subtotal is rounded once from the exact sum, not summed from rounded lines.
        const qint64 subTotal = redondea(suma, 2);
        qint64 trasladados = 0, retenido = 0;
        bool hayTrasladados = false;
        for (int g = 0; g < nGrupos; ++g) {
            grupos[g].base = redondea(grupos[g].base, 2);
            grupos[g].importe = redondea(grupos[g].importe, 2);
            // An exempt group adds nothing and does not set hayTrasladados, so an invoice with
            // only exempt lines writes no TotalImpuestosTrasladados.
            if (grupos[g].tasa >= 0) {
                trasladados += grupos[g].importe;
                hayTrasladados = true;
            }
        }
        for (int g = 0; g < nRetenidos; ++g) {
            retenidos[g].importe = redondea(retenidos[g].importe, 2);
            retenido += retenidos[g].importe;
        }
        // For a single fee line of 1000.00: transfers 160.00, retentions 100.00 + 106.67 (106.667
        // rounded), total 1000.00 + 160.00 − 206.67 = 953.33.
        const qint64 total = subTotal + trasladados - retenido;

        // The document, in the engine's order.
        char b[64];
        xmlDocPtr doc = xmlNewDoc(x("1.0"));
        xmlNodePtr raiz = xmlNewDocNode(doc, nullptr, x("Comprobante"), nullptr);
        xmlDocSetRootElement(doc, raiz);
        // The cfdi namespace is declared on the root, and hijo() attaches it to every child
        // element.
        xmlNsPtr ns = xmlNewNs(raiz, x(kNs), x("cfdi"));
        xmlSetNs(raiz, ns);
        xmlNsPtr xsi = xmlNewNs(raiz, x(kNsXsi), x("xsi"));
        xmlNewNsProp(raiz, xsi, x("schemaLocation"),
                     x("http://www.sat.gob.mx/cfd/4 http://www.sat.gob.mx/sitio_internet/cfd/4/cfdv40.xsd"));
        // Attributes are unqualified, and the order of these calls is the order of attributes in
        // the written document.
        const auto a = [](xmlNodePtr n, const char *nombre, const char *valor) { xmlNewProp(n, x(nombre), x(valor)); };
        const auto hijo = [&](xmlNodePtr padre, const char *nombre) {
            return xmlNewChild(padre, ns, x(nombre), nullptr);
        };
        a(raiz, "Version", "4.0");
        a(raiz, "Serie", kSerie);
        // numero + 1, the same folio corre() and compara() hand the engine.
        std::snprintf(b, sizeof b, "%d", p.numero + 1);
        a(raiz, "Folio", b);
        // The local clock's reading of the invoice time, written with no zone suffix (see m_base).
        const time_t t = time_t(m_base + p.segundos);
        tm partes{};
        gmtime_r(&t, &partes);
        std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%S", &partes);
        a(raiz, "Fecha", b);
        // An empty placeholder keeps Sello in its place among the attributes; xmlSetProp later
        // replaces its value there. Validation and the cadena see it empty.
        a(raiz, "Sello", "");
        a(raiz, "FormaPago", kFormasPago[p.formaPago]);
        a(raiz, "NoCertificado", m_noCertificado.c_str());
        a(raiz, "Certificado", m_certificado.c_str());
        a(raiz, "SubTotal", texto(b, subTotal, 2));
        a(raiz, "Moneda", "MXN");
        a(raiz, "Total", texto(b, total, 2));
        a(raiz, "TipoDeComprobante", "I");
        a(raiz, "Exportacion", "01");
        a(raiz, "MetodoPago", "PUE");
        a(raiz, "LugarExpedicion", kLugar);
        xmlNodePtr emisor = hijo(raiz, "Emisor");
        a(emisor, "Rfc", "EKU9003173C9");
        a(emisor, "Nombre", "ESCUELA KEMPER URGATE");
        a(emisor, "RegimenFiscal", "601");
        const Receptor &r = kReceptores[p.receptor];
        xmlNodePtr receptor = hijo(raiz, "Receptor");
        a(receptor, "Rfc", r.rfc);
        a(receptor, "Nombre", r.nombre);
        a(receptor, "DomicilioFiscalReceptor", r.codigoPostal);
        a(receptor, "RegimenFiscalReceptor", r.regimen);
        a(receptor, "UsoCFDI", r.uso);
        xmlNodePtr nodoConceptos = hijo(raiz, "Conceptos");
        const auto impuestos = [&](xmlNodePtr padre, const char *grupo, const char *nodo, const Impuesto *lista, int n,
                                   int decimales) {
            // With no taxes of this kind, no empty Traslados or Retenciones wrapper is written.
            if (n == 0)
                return;
            xmlNodePtr g = hijo(padre, grupo);
            for (int k = 0; k < n; ++k) {
                const Impuesto &i = lista[k];
                xmlNodePtr e = hijo(g, nodo);
                a(e, "Base", texto(b, i.base, decimales));
                a(e, "Impuesto", i.impuesto);
                a(e, "TipoFactor", i.factor);
                // An exempt tax writes only Base, Impuesto and TipoFactor.
                if (i.tasa >= 0) {
                    // Rates always have six decimals: 160000 gives "0.160000".
                    a(e, "TasaOCuota", texto(b, i.tasa, 6));
                    a(e, "Importe", texto(b, i.importe, decimales));
                }
            }
        };
        for (size_t k = 0; k < p.lineas.size(); ++k) {
            const Linea &l = p.lineas[k];
            const Concepto &c = conceptos[k];
            const Articulo &art = kArticulos[l.articulo];
            xmlNodePtr e = hijo(nodoConceptos, "Concepto");
            a(e, "ClaveProdServ", art.claveProdServ);
            // Only the decimals the quantity needs: 3000000 gives "3" and 3500000 gives "3.5".
            a(e, "Cantidad", textoMinimo(b, l.cantidad, 0));
            a(e, "ClaveUnidad", art.claveUnidad);
            if (art.unidad)
                a(e, "Unidad", art.unidad);
            a(e, "Descripcion", l.descripcion.c_str());
            // At least two decimals: 1234500000 gives "1234.50".
            a(e, "ValorUnitario", textoMinimo(b, l.valor, 2));
            // Every concept's Importe, Base and tax Importe use the invoice-wide
            // decimalesConceptos, not the line's own d.
            a(e, "Importe", texto(b, c.importe, decimalesConceptos));
            a(e, "ObjetoImp", l.perfil == Perfil::SinObjeto ? "01" : "02");
            // Lines that are not subject to tax have no taxes, so they get no Impuestos node.
            if (c.nTraslados + c.nRetenciones > 0) {
                xmlNodePtr imp = hijo(e, "Impuestos");
                impuestos(imp, "Traslados", "Traslado", c.traslados, c.nTraslados, decimalesConceptos);
                impuestos(imp, "Retenciones", "Retencion", c.retenciones, c.nRetenciones, decimalesConceptos);
            }
        }
        // The summary exists only if some tax does; each total is written only for a kind that has
        // a non-exempt amount.
        if (nGrupos + nRetenidos > 0) {
            xmlNodePtr imp = hijo(raiz, "Impuestos");
            if (nRetenidos > 0)
                a(imp, "TotalImpuestosRetenidos", texto(b, retenido, 2));
            if (hayTrasladados)
                a(imp, "TotalImpuestosTrasladados", texto(b, trasladados, 2));
            // Retenciones comes before Traslados, the order the schema and the cadena expect here.
            if (nRetenidos > 0) {
                xmlNodePtr ret = hijo(imp, "Retenciones");
                for (int g = 0; g < nRetenidos; ++g) {
                    xmlNodePtr e = hijo(ret, "Retencion");
                    a(e, "Impuesto", retenidos[g].impuesto);
                    a(e, "Importe", texto(b, retenidos[g].importe, 2));
                }
            }
            // Summary amounts always have two decimals, after the rounding of the groups above.
            impuestos(imp, "Traslados", "Traslado", grupos, nGrupos, 2);
        }

        // Schema, cadena, seal.
        const qint64 t0 = cpuNs();
        // One invalid invoice ends the whole run, so a run's figures always cover all N invoices.
        if (xmlSchemaValidateDoc(m_valida, doc) != 0)
            qFatal("limit: invoice %d does not validate", p.numero);
        const qint64 t1 = cpuNs();
        // The cadena comes from the tree in memory; xsltSaveResultToString writes it with the
        // stylesheet's own output settings.
        xmlDocPtr resultado = xsltApplyStylesheet(m_cadena, doc, nullptr);
        xmlChar *cadena = nullptr;
        int largoCadena = 0;
        if (!resultado || xsltSaveResultToString(&cadena, &largoCadena, resultado, m_cadena) != 0 || !cadena)
            qFatal("limit: no cadena for invoice %d", p.numero);
        // The result tree is freed at once; the cadena buffer lives until the end for signing and
        // for salida.
        xmlFreeDoc(resultado);
        m_nsEsquema += t1 - t0;
        m_nsCadena += cpuNs() - t1;
        unsigned char firma[512];
        size_t largoFirma = sizeof firma;
        // The same context is set up again for each invoice with the key decrypted once.
        // largoFirma goes in as the buffer's size and comes back as the signature's length.
        if (EVP_DigestSignInit(m_firma, nullptr, EVP_sha256(), nullptr, m_llave) != 1
            || EVP_DigestSign(m_firma, firma, &largoFirma, cadena, size_t(largoCadena)) != 1)
            qFatal("limit: the key does not sign");
        // Room for the base64 of up to 512 bytes: 684 characters plus the terminating NUL that
        // EVP_EncodeBlock writes.
        unsigned char sello[4 * sizeof firma / 3 + 4];
        EVP_EncodeBlock(sello, firma, int(largoFirma));
        // xmlSetProp replaces the placeholder's value, keeping its position.
        xmlSetProp(raiz, x("Sello"), sello);
        xmlChar *xml = nullptr;
        int largo = 0;
        // Written indented, as UTF-8; largo is its length in bytes.
        xmlDocDumpFormatMemoryEnc(doc, &xml, &largo, "UTF-8", 1);
        if (salida) {
            salida->xml = QByteArray(reinterpret_cast<const char *>(xml), largo);
            salida->cadena = QByteArray(reinterpret_cast<const char *>(cadena), largoCadena);
            // Read up to EVP_EncodeBlock's terminating NUL.
            salida->sello = QByteArray(reinterpret_cast<const char *>(sello));
        }
        xmlFree(xml);
        xmlFree(cadena);
        xmlFreeDoc(doc);
        // The byte count of the written document, which corre() adds up.
        return largo;
    }

    // CPU time spent validating and making the cadena.
    qint64 m_nsEsquema = 0, m_nsCadena = 0;

private:
    xmlSchemaPtr m_esquema = nullptr;
    xmlSchemaValidCtxtPtr m_valida = nullptr;
    xsltStylesheetPtr m_cadena = nullptr;
    EVP_PKEY *m_llave = nullptr;
    EVP_MD_CTX *m_firma = nullptr;
    std::string m_noCertificado, m_certificado;
    // Seconds since the epoch shifted by −6 h, so gmtime_r prints the local time of issue.
    qint64 m_base = 0; // the base instant as the clock of the place of issue reads it
};

// ── The runs ──

QString programa()
{
    // Ends in a slash because Limite appends "sat/catalog.xml" directly.
    return QStringLiteral(TABULO_PROGRAM_DIR "/");
}

TCertificadoSello csd()
{
    // A new TCertificadoSello from the files on each call.
    return TCertificadoSello(leeArchivo(QStringLiteral(TABULO_TESTDATA "/certs/csd/EKU9003173C9.cer")),
                             leeArchivo(QStringLiteral(TABULO_TESTDATA "/certs/csd/EKU9003173C9.key")),
                             QLatin1String(kPassword));
}

// A line of /proc/self/status, in KiB.
long estadoKiB(const char *campo)
{
    // A Linux file. A line such as "VmHWM:   51234 kB" gives 51234; an unreadable file or an
    // absent field gives −1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linea : f.readAll().split('\n'))
        if (linea.startsWith(campo))
            return linea.mid(qsizetype(std::strlen(campo))).trimmed().split(' ').value(0).toLong();
    return -1;
}

[[noreturn]] void rechazada(int i, const ECfdiRechazado &e)
{
    // qFatal ends the process, so the parent sees the run fail.
    qFatal("invoice %d refused: %s", i, e.what());
}

// Wall-clock and CPU time of the parts it is started and stopped around.
class Reloj
{
public:
    void inicia()
    {
        // Both clocks start together, so a suma() adds matching wall-clock and CPU spans.
        m_pared.start();
        m_cpu = cpuNs();
    }
    // The CPU time since inicia().
    qint64 cpu() const { return cpuNs() - m_cpu; }
    // Adds the time since inicia() to the totals.
    void suma()
    {
        // Adds the span since the last inicia(); calling suma() twice without a new inicia()
        // counts that span twice.
        pared += m_pared.nsecsElapsed();
        cpuTotal += cpu();
    }
    qint64 pared = 0, cpuTotal = 0;

private:
    QElapsedTimer m_pared;
    qint64 m_cpu = 0;
};

// One run in this process, its figures on standard output as "name=value"
// (seconds, KiB): the timed part in wall-clock and CPU time, the resident
// memory before the first invoice and at its peak, and the CPU time of parts
// of it: the engine's three steps, and what opening the key by itself costs
// (beside the timed part); the limit's schema and cadena.
int corre(const QString &que, int n)
{
    // One mode per process: "motor" runs the engine, and any other value runs the limit.
    QTextStream out(stdout);
    qint64 bytes = 0;
    Reloj reloj;
    const auto segundos = [](qint64 ns) { return QString::number(double(ns) / 1e9, 'f', 6); };
    if (que == QLatin1String("motor")) {
        // Engine, certificate and key are set up before the first reading of memory, so inicio
        // includes them and pico includes everything.
        const TMotorCfdi40 motor(programa());
        const TCertificadoSello certificado = csd();
        const QByteArray key = leeArchivo(QStringLiteral(TABULO_TESTDATA "/certs/csd/EKU9003173C9.key"));
        const long inicio = estadoKiB("VmRSS:");
        qint64 calcula = 0, construye = 0, sella = 0, llave = 0;
        for (int i = 0; i < n; ++i) {
            // The plan, TFactura, date and folio are all made before the clock starts, as the
            // limit's plan is.
            const Plan p = genera(i);
            const TFactura f = factura(p);
            const QDateTime t = fecha(p);
            const QString folio = QString::number(i + 1);
            try {
                reloj.inicia();
                motor.calcula(f, t);
                // t1, t2 and t3 are CPU times since inicia(), so their differences give each step:
                // calcula t1, construye t2 − t1, sella t3 − t2.
                const qint64 t1 = reloj.cpu();
                const TCfdiConstruido c = motor.construye(f, folio, t, certificado);
                const qint64 t2 = reloj.cpu();
                const TCfdiSellado s = motor.sella(c, certificado);
                const qint64 t3 = reloj.cpu();
                reloj.suma();
                calcula += t1;
                construye += t2 - t1;
                sella += t3 - t2;
                bytes += s.xml.size();
            } catch (const ECfdiRechazado &e) {
                rechazada(i, e);
            }
            // Beside the timed part, under the same conditions: what opening
            // the key costs by itself (the engine opens it twice).
            const qint64 antes = cpuNs();
            // Opened and freed at once on each invoice, outside the Reloj's spans.
            EVP_PKEY_free(abreLlave(key));
            llave += cpuNs() - antes;
        }
        // One line of name=value pairs, which lanza() parses; main() looks these names up.
        out << "pared=" << segundos(reloj.pared) << " cpu=" << segundos(reloj.cpuTotal) << " inicio=" << inicio
            << " pico=" << estadoKiB("VmHWM:") << " bytes=" << bytes << " calcula=" << segundos(calcula)
            << " construye=" << segundos(construye) << " sella=" << segundos(sella) << " llave=" << segundos(llave)
            << '\n';
        return 0;
    }
    Limite limite(programa());
    const long inicio = estadoKiB("VmRSS:");
    for (int i = 0; i < n; ++i) {
        const Plan p = genera(i);
        reloj.inicia();
        // Only emite() is inside the span; making the plan is not.
        bytes += limite.emite(p);
        reloj.suma();
    }
    out << "pared=" << segundos(reloj.pared) << " cpu=" << segundos(reloj.cpuTotal) << " inicio=" << inicio
        << " pico=" << estadoKiB("VmHWM:") << " bytes=" << bytes << " esquema=" << segundos(limite.m_nsEsquema)
        << " cadena=" << segundos(limite.m_nsCadena) << '\n';
    return 0;
}

// The first k invoices through both: the same cadena and seal, and the
// limit's document valid and giving that cadena to the engine too.
int compara(int k)
{
    Limite limite(programa()); // first: the engine's loader then stands in front of the limit's
    // The engine gets the same program folder, with its catalog, as the limit.
    const TMotorCfdi40 motor(programa());
    const TCertificadoSello certificado = csd();
    for (int i = 0; i < k; ++i) {
        const Plan p = genera(i);
        TCfdiSellado s;
        try {
            const TFactura f = factura(p);
            motor.calcula(f, fecha(p));
            // The same folio and date as corre() uses, so both sides seal identical documents.
            s = motor.sella(motor.construye(f, QString::number(i + 1), fecha(p), certificado), certificado);
        } catch (const ECfdiRechazado &e) {
            rechazada(i, e);
        }
        Limite::Sellado l;
        limite.emite(p, &l);
        // Compares the cadena bytes and the seal text; at the first difference it prints both
        // cadenas and returns 1.
        if (l.cadena != s.cadenaOriginal || QString::fromLatin1(l.sello) != s.sello) {
            QTextStream(stderr) << "invoice " << i
                                << ": the limit differs from the engine\nengine: " << s.cadenaOriginal
                                << "\nlimit:  " << l.cadena << '\n';
            return 1;
        }
        // The engine must also accept the limit's document: a non-empty result from validaEsquema
        // counts as a failure, and its cadena of that text must equal its own.
        if (!motor.validaEsquema(l.xml).isEmpty() || motor.cadenaOriginal(l.xml) != s.cadenaOriginal) {
            QTextStream(stderr) << "invoice " << i << ": the limit's document is not the engine's\n" << l.xml << '\n';
            return 1;
        }
    }
    return 0;
}

// One run's figures, by name (see corre()).
using Corrida = QHash<QByteArray, double>;

Corrida lanza(const QStringList &argumentos)
{
    // Runs this same executable with the given arguments, so the child takes the --corre branch of
    // main().
    QProcess p;
    // The child's stderr passes through to ours, and its stdout is captured for parsing.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), argumentos);
    // Waits without a timeout; a crash or a non-zero exit is fatal.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("the run %s failed", qPrintable(argumentos.join(QLatin1Char(' '))));
    Corrida c;
    // simplified() joins lines and collapses spaces. Each pair splits at its first '=':
    // "pared=1.5" gives pared 1.5. Tokens with no name are skipped, and an unparseable value gives
    // 0.
    for (const QByteArray &par : p.readAllStandardOutput().simplified().split(' '))
        if (const qsizetype igual = par.indexOf('='); igual > 0)
            c.insert(par.left(igual), par.mid(igual + 1).toDouble());
    return c;
}

double mediana(QList<double> v)
{
    // Takes its list by value, so sorting leaves the caller's list untouched.
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    // An even count averages the two middle values: {3, 1, 2, 4} gives (2 + 3) / 2 = 2.5. An empty
    // list gives 0.
    return n == 0 ? 0 : n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

QString lista(const QList<double> &v, int decimales)
{
    QStringList r;
    for (const double x : v)
        r << QString::number(x, 'f', decimales);
    return r.join(QLatin1Char(' '));
}

QString n2(double v)
{
    return QString::number(v, 'f', 2);
}

QString cargaMedia()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    // The first three fields, the 1, 5 and 15 minute averages; "?" if the file cannot be read.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
                                       : QStringLiteral("?");
}

QString procesador()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &linea : f.readAll().split('\n'))
            if (linea.startsWith("model name"))
                return QString::fromLatin1(linea.mid(linea.indexOf(':') + 1).trimmed());
    return QStringLiteral("?");
}

QString veredicto(bool cumplido)
{
    return cumplido ? QStringLiteral("objetivo cumplido") : QStringLiteral("objetivo no cumplido");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The child modes are checked first and need an exact argument count, so a child's arguments
    // are never read as sizes.
    if (argc == 4 && std::strcmp(argv[1], "--corre") == 0)
        return corre(QString::fromLatin1(argv[2]), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--compara-solo") == 0)
        return compara(std::atoi(argv[2]));

    QTextStream out(stdout);
    QList<int> tamanos;
    int repeticiones = 3, comparadas = 200;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--repeticiones" && i + 1 < argc)
            repeticiones = std::atoi(argv[++i]);
        else if (a == "--compara" && i + 1 < argc)
            comparadas = std::atoi(argv[++i]);
        else if (a.toInt() > 0)
            tamanos << a.toInt();
        else {
            QTextStream(stderr) << "bench-emision [--repeticiones R] [--compara K] [N...]\n";
            return 2;
        }
    }
    // At least one run is needed for a median; 0 comparisons is allowed and skips the check.
    if (repeticiones < 1 || comparadas < 0)
        return 2;
    if (tamanos.isEmpty())
        tamanos = {1000, 10000};

    out << "conditions: " << procesador() << ", " << QThread::idealThreadCount()
        << " cores shared with other users; load average at start " << cargaMedia() << "; build " << TABULO_BUILD_TYPE
        << "; one thread\n";
    out << "limit: the same documents built as a libxml2 tree (no text written and parsed again), validated "
           "(xmlSchemaValidateDoc), cadena by the compiled stylesheet, signed with EVP_DigestSign with the key "
           "decrypted once, Sello set and the document written as UTF-8; it makes NO catalogue, certificate or "
           "seal checks\n";
    out.flush();
    // The check runs in a child process before any timing, with its output forwarded. A difference
    // exits with 1, so no figures are printed for engines that disagree.
    if (comparadas > 0) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--compara-solo"), QString::number(comparadas)});
        const bool igual = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        out << "check: the limit and the engine give the same cadena original and the same Sello for the first "
            << comparadas << " invoices: " << (igual ? "yes" : "NO") << '\n';
        out.flush();
        if (!igual)
            return 1;
    }

    // Every figure of the runs at one size, by name, for the engine and the limit.
    struct Fila {
        // The size, used by the per-invoice and growth figures.
        int n;
        // One list per figure name, with one value per run.
        QHash<QByteArray, QList<double>> motor, limite;
        // The median of that figure over the runs; a name no run printed gives 0.
        double m(const char *que) const { return mediana(motor.value(que)); }
        double l(const char *que) const { return mediana(limite.value(que)); }
    };
    // Seconds per invoice in ms: 12.5 s over 10000 invoices gives "1.250 ms".
    const auto ms = [](double segundos, int n) { return QString::number(segundos * 1000 / n, 'f', 3) + u" ms"_s; };
    const auto mib = [](double kib) { return QString::number(kib / 1024, 'f', 1) + u" MiB"_s; };
    QList<Fila> filas;
    for (const int n : std::as_const(tamanos)) {
        Fila f{n, {}, {}};
        const QStringList argMotor{QStringLiteral("--corre"), QStringLiteral("motor"), QString::number(n)};
        const QStringList argLimite{QStringLiteral("--corre"), QStringLiteral("limite"), QString::number(n)};
        // For each repetition the engine runs and then the limit, so a slow stretch on the machine
        // tends to hit both.
        for (int r = 0; r < repeticiones; ++r) {
            const Corrida m = lanza(argMotor);
            for (auto i = m.cbegin(); i != m.cend(); ++i)
                f.motor[i.key()] << i.value();
            const Corrida l = lanza(argLimite);
            for (auto i = l.cbegin(); i != l.cend(); ++i)
                f.limite[i.key()] << i.value();
        }
        filas.append(f);
        const auto tiempos = [&](const QHash<QByteArray, QList<double>> &t) {
            // CPU and wall clock are separate medians, which may come from different runs.
            const double cpu = mediana(t.value("cpu")), pared = mediana(t.value("pared"));
            return u"CPU median "_s + n2(cpu) + u" s ("_s + lista(t.value("cpu"), 2) + u"), "_s + ms(cpu, n)
                   + u"/invoice, "_s + QString::number(n / cpu, 'f', 1) + u" invoices/s; wall clock median "_s
                   + n2(pared) + u" s ("_s + lista(t.value("pared"), 2) + u"), "_s + QString::number(n / pared, 'f', 1)
                   + u" invoices/s\n"_s;
        };
        const auto memoria = [&](const QHash<QByteArray, QList<double>> &t) {
            QList<double> picos;
            // pico is in KiB, and is listed in MiB.
            for (const double k : t.value("pico"))
                picos << k / 1024;
            return u"peak memory (VmHWM) median "_s + mib(mediana(t.value("pico"))) + u" ("_s + lista(picos, 1)
                   + u"), "_s + mib(mediana(t.value("inicio"))) + u" before the first invoice\n"_s;
        };
        out << "N = " << n << ", " << repeticiones << " runs each, interleaved, each in a process of its own:\n"
            << "  engine: " << tiempos(f.motor) << "  engine, CPU per invoice: calcula " << ms(f.m("calcula"), n)
            << ", construye " << ms(f.m("construye"), n) << ", sella " << ms(f.m("sella"), n) << '\n'
            << "  engine: opening the sealing key (PKCS#8, PBKDF2 with 2048 iterations, 3DES) by itself, beside "
               "each invoice: "
            << ms(f.m("llave"), n)
            << " of CPU; the engine opens it twice per invoice (TCertificadoSello::revisa in construye, ::firma "
               "in sella: it is decrypted only while used)\n"
            << "  engine: " << memoria(f.motor) << "  limit:  " << tiempos(f.limite)
            << "  limit, CPU per invoice: schema " << ms(f.l("esquema"), n) << ", cadena " << ms(f.l("cadena"), n)
            << ", the rest (amounts, tree, seal, text) " << ms(f.l("cpu") - f.l("esquema") - f.l("cadena"), n) << '\n'
            << "  limit:  " << memoria(f.limite) << "  engine / limit: " << n2(f.m("cpu") / f.l("cpu"))
            << " in CPU time, " << n2(f.m("pared") / f.l("pared")) << " in wall-clock time (goal: at most 1.5)\n";
        out.flush();
    }

    // The goals are judged on CPU time: the cores are shared, and what others
    // run lengthens the wall-clock time of one run and not another's.
    out << "load average at end " << cargaMedia() << '\n';
    // The worst engine/limit CPU ratio over all the sizes decides the verdict.
    double peor = 0;
    for (const Fila &f : std::as_const(filas))
        peor = std::max(peor, f.m("cpu") / f.l("cpu"));
    out << "engine / limit in CPU time, the largest of the sizes: " << n2(peor)
        << " (goal: at most 1.5): " << veredicto(peor <= 1.5) << '\n';
    // Growth needs two sizes, and it compares the first and last sizes in command-line order, not
    // the smallest and the largest.
    if (filas.size() >= 2) {
        const Fila &a = filas.first(), &b = filas.last();
        // The ratio of cost per invoice. For example, 2 s for 1000 invoices and 22 s for 10000
        // gives (22 / 10000) / (2 / 1000) = 1.1.
        const auto crece = [&](const Fila &x, const Fila &y, double (Fila::*v)(const char *) const, const char *que) {
            return ((y.*v)(que) / y.n) / ((x.*v)(que) / x.n);
        };
        out << "limit: cost per invoice at N = " << b.n << " / at N = " << a.n << ": "
            << n2(crece(a, b, &Fila::l, "cpu")) << " in CPU time, " << n2(crece(a, b, &Fila::l, "pared"))
            << " in wall-clock time; peak memory " << n2(b.l("pico") / a.l("pico")) << '\n';
        out << "engine: peak memory at N = " << b.n << " / at N = " << a.n << ": " << n2(b.m("pico") / a.m("pico"))
            << " (" << mib(a.m("pico")) << " and " << mib(b.m("pico")) << "; flat: about 1)\n";
        // The engine's CPU growth is judged against 1.2; the limit's is only printed.
        const double crecimiento = crece(a, b, &Fila::m, "cpu");
        out << "engine: cost per invoice at N = " << b.n << " / at N = " << a.n << ": " << n2(crecimiento)
            << " in CPU time, " << n2(crece(a, b, &Fila::m, "pared"))
            << " in wall-clock time (goal: at most 1.2): " << veredicto(crecimiento <= 1.2) << '\n';
    }
    return 0;
}
