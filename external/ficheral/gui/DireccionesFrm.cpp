/*
 * An address entry panel: line edits for street, numbers and reference, plus chained combo boxes
 * country → state → municipality and locality → postal code → colonia, filled from the
 * `TFicheralCatalogosFrm` catalogues. Every combo keeps its placeholder text in a dynamic property
 * and as item 0, so an index of 0 or less means nothing was chosen. The helpers in the anonymous
 * namespace fill, choose and read values on that basis. `reiniciaDesde` refills every list below a
 * changed level. A typed five-digit postal code fills the levels above it through
 * `aplicaCodigoPostal`. `setDireccion` must go from top to bottom, because each list is filled
 * from the key chosen above it.
 */
#include "DireccionesFrm.h"

#include "Constantes.h"
#include "FicheralCatalogosFrm.h"
#include "LimiteBytes.h"
#include "StyleFrm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

const QString TDireccionesFrm::COLONIA = QStringLiteral("Colonia");
const QString TDireccionesFrm::LOCALIDAD = QStringLiteral("Localidad");
const QString TDireccionesFrm::MUNICIPIO = QStringLiteral("Municipio");
const QString TDireccionesFrm::ESTADO = QStringLiteral("Estado");
const QString TDireccionesFrm::PAIS = QStringLiteral("País");

namespace {

// Dynamic property names. `kVacio` is matched by the style sheet selector
// `QComboBox[vacio="true"]`.
const char *const kPlaceholder = "tabuloPlaceholder";
const char *const kVacio = "vacio";
const int kLargoCodigoPostal = 5;
const int kAltoCampo = 28;

QString placeholder(const QComboBox *c)
{
    return c->property(kPlaceholder).toString();
}

// What an editable list shows for its placeholder: the text cut to the box's
// maximum length ("Códig" for the postal code).
QString placeholderMostrado(const QComboBox *c)
{
    const QString ph = placeholder(c);
    return c->isEditable() && c->lineEdit() ? ph.left(c->lineEdit()->maxLength()) : ph;
}

bool esPlaceholder(const QComboBox *c, const QString &texto)
{
    // Blank text, the full placeholder and its cut form all count as empty.
    const QString t = texto.trimmed();
    return t.isEmpty() || t == placeholder(c) || t == placeholderMostrado(c);
}

// Greys the placeholder so a chosen value stands out.
void actualizaVacio(QComboBox *c)
{
    // Editable boxes are judged by their text, which may not be an item; the others by index 0 or
    // -1.
    const bool vacio = c->isEditable() ? esPlaceholder(c, c->currentText()) : c->currentIndex() <= 0;
    // `isValid` makes the first call always set the property. Later calls only re-polish when the
    // state changes.
    if (c->property(kVacio).toBool() == vacio && c->property(kVacio).isValid())
        return;
    c->setProperty(kVacio, vacio);
    for (QWidget *w : {static_cast<QWidget *>(c), static_cast<QWidget *>(c->lineEdit())}) {
        if (!w)
            continue;
        // Unpolish and polish make the property selector apply again. The inner line edit is
        // included because the sheet colours it separately.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

// Placeholder first, then one item per element, its key as item data.
void llena(QComboBox *c, const TListaCatalogo &elementos, bool soloNombre = false)
{
    // Signals are blocked while refilling; `actualizaVacio` is called by hand at the end instead.
    const QSignalBlocker bloqueo(c);
    c->clear();
    c->addItem(placeholder(c));
    for (const TElementoCatalogo &e : elementos)
        c->addItem(soloNombre ? e.nombre : e.texto(), e.clave);
    c->setCurrentIndex(0);
    // Long names stay readable in the open list without widening the box.
    c->view()->setMinimumWidth(qMin(c->view()->sizeHintForColumn(0) + 24, 460));
    actualizaVacio(c);
}

QString nombreDe(const QString &texto)
{
    // Example: "09 - Jalisco" gives "Jalisco". Text without " - " is returned whole.
    const qsizetype i = texto.indexOf(QStringLiteral(" - "));
    return i < 0 ? texto : texto.mid(i + 3);
}

// Chooses `valor` by its whole text, its key or its name; adds it when the
// list lacks it.
void elige(QComboBox *c, const QString &valor)
{
    const QSignalBlocker bloqueo(c);
    const QString v = valor.trimmed();
    int indice = 0;
    if (!esPlaceholder(c, v)) {
        // `MatchFixedString` compares the whole text without regard to case. A match on item 0
        // (the placeholder) counts as not found, because the loop below runs while `indice` is 0
        // or less.
        indice = c->findText(v, Qt::MatchFixedString);
        const QString clave = TFicheralCatalogosFrm::claveDe(v);
        for (int i = 1; indice <= 0 && i < c->count(); ++i) {
            const QString item = c->itemText(i);
            if (c->itemData(i).toString().compare(clave, Qt::CaseInsensitive) == 0
                || nombreDe(item).compare(v, Qt::CaseInsensitive) == 0)
                indice = i;
        }
        // An unknown value is appended without item data; `claveElegida` later takes its key from
        // the text.
        if (indice <= 0) {
            c->addItem(v);
            indice = c->count() - 1;
        }
    }
    c->setCurrentIndex(indice);
    actualizaVacio(c);
}

// Key of the chosen item: its data, or the key part of a text added as is.
QString claveElegida(const QComboBox *c)
{
    if (c->currentIndex() <= 0)
        return {};
    const QString dato = c->currentData().toString();
    // Items added by `elige` carry no data, so the key comes from their text.
    return dato.isEmpty() ? TFicheralCatalogosFrm::claveDe(c->currentText()) : dato;
}

QString valorDe(const QComboBox *c)
{
    // Editable boxes are read by text, since typed text need not be an item.
    if (!c->isEditable() && c->currentIndex() <= 0)
        return {};
    return esPlaceholder(c, c->currentText()) ? QString() : c->currentText().trimmed();
}

QPointer<TDireccionesFrm> &unico()
{
    // `QPointer` turns null when the panel is destroyed, so `compartido` builds a new one.
    static QPointer<TDireccionesFrm> p;
    return p;
}

} // namespace

QString TDireccionesFrm::textoSinCodigoPostal()
{
    // Equals what `placeholderMostrado` gives for the postal code box, since both cut the text to
    // `kLargoCodigoPostal`.
    return Constantes::CMB_CODIGOPOSTAL.left(kLargoCodigoPostal);
}

TDireccionesFrm::TDireccionesFrm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TDireccionesFrm"));
    auto *rejilla = new QGridLayout(this);
    rejilla->setContentsMargins(0, 0, 0, 0);
    rejilla->setHorizontalSpacing(10);
    rejilla->setVerticalSpacing(4);

    // Created in focus order: street line, postal code and colonia, the
    // places, then the reference.
    // Each box holds what its column stores (counted in bytes).
    using namespace Esquema;
    m_calle = creaEdit(QStringLiteral("EdCalle"), QStringLiteral("Calle"),
                       DIRECCION_COLUMNAS[DIRECCION_CALLE].longitud);
    m_noExterior = creaEdit(QStringLiteral("EdNoExterior"), QStringLiteral("No. Exterior"),
                            DIRECCION_COLUMNAS[DIRECCION_NOEXTERIOR].longitud);
    m_noInterior = creaEdit(QStringLiteral("EdNoInterior"), QStringLiteral("No. Interior"),
                            DIRECCION_COLUMNAS[DIRECCION_NOINTERIOR].longitud);
    m_codigoPostal = creaCombo(QStringLiteral("CmbCodigoPostal"), Constantes::CMB_CODIGOPOSTAL, true);
    m_colonia = creaCombo(QStringLiteral("CmbColonia"), COLONIA, true);
    m_localidad = creaCombo(QStringLiteral("CmbLocalidad"), LOCALIDAD, false);
    m_municipio = creaCombo(QStringLiteral("CmbMunicipio"), MUNICIPIO, false);
    m_estado = creaCombo(QStringLiteral("CmbEstado"), ESTADO, false);
    m_pais = creaCombo(QStringLiteral("CmbPais"), PAIS, false);
    m_referencia = creaEdit(QStringLiteral("EdReferencia"), QStringLiteral("Referencia"),
                            DIRECCION_COLUMNAS[DIRECCION_REFERENCIA].longitud);
    // The colonia box is not made by `creaEdit`, so its byte limit is set here.
    limitaBytes(m_colonia->lineEdit(), DIRECCION_COLUMNAS[DIRECCION_COLONIA].longitud);

    // This limit is what cuts the postal code's placeholder.
    m_codigoPostal->lineEdit()->setMaxLength(kLargoCodigoPostal);
    // Room for five digits and the arrow, not for the placeholder's full text.
    m_codigoPostal->setFixedWidth(96);

    // Columns: the narrow postal code, then one that makes the left half as
    // wide as the right half (the two equal columns).
    agrega(rejilla, QStringLiteral("Calle"), m_calle, 0, 0, 2);
    // Each label goes on the given row and its field on the row below (see `agrega`).
    agrega(rejilla, QStringLiteral("No. Exterior"), m_noExterior, 0, 2, 1);
    agrega(rejilla, QStringLiteral("No. Interior"), m_noInterior, 0, 3, 1);
    agrega(rejilla, Constantes::CMB_CODIGOPOSTAL, m_codigoPostal, 2, 0, 1);
    agrega(rejilla, COLONIA, m_colonia, 2, 1, 3);
    agrega(rejilla, LOCALIDAD, m_localidad, 4, 0, 2);
    agrega(rejilla, MUNICIPIO, m_municipio, 4, 2, 2);
    agrega(rejilla, ESTADO, m_estado, 6, 0, 2);
    agrega(rejilla, PAIS, m_pais, 6, 2, 2);
    agrega(rejilla, QStringLiteral("Referencia"), m_referencia, 8, 0, 4);
    // Labels sit on their field; the taller label rows keep the groups apart.
    for (int fila : {2, 4, 6, 8})
        rejilla->setRowMinimumHeight(fila, 26);
    rejilla->setColumnMinimumWidth(0, 96);
    rejilla->setColumnStretch(1, 4);
    rejilla->setColumnStretch(2, 3);
    rejilla->setColumnStretch(3, 3);

    // `activated` fires only on a user choice, never on `setCurrentIndex`, so the cascades run by
    // `elige` do not call themselves back.
    connect(m_pais, &QComboBox::activated, this, &TDireccionesFrm::paisElegido);
    connect(m_estado, &QComboBox::activated, this, &TDireccionesFrm::estadoElegido);
    connect(m_municipio, &QComboBox::activated, this, &TDireccionesFrm::municipioElegido);
    connect(m_localidad, &QComboBox::activated, this, &TDireccionesFrm::localidadElegida);
    // `textEdited` ignores programmatic text changes, so filling the box does not retrigger the
    // lookup.
    connect(m_codigoPostal->lineEdit(), &QLineEdit::textEdited, this, &TDireccionesFrm::codigoPostalEscrito);
    connect(m_codigoPostal, &QComboBox::activated, this, [this](int i) {
        // Choosing the placeholder, or a code the catalogue lacks, leaves only the colonia list
        // reset.
        if (i <= 0 || !aplicaCodigoPostal(m_codigoPostal->itemText(i)))
            reiniciaDesde(m_codigoPostal);
    });
    connect(m_codigoPostal->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // A box left empty shows "Códig" again.
        if (m_codigoPostal->currentText().trimmed().isEmpty()) {
            elige(m_codigoPostal, QString());
            reiniciaDesde(m_codigoPostal);
        }
    });
    connect(m_colonia->lineEdit(), &QLineEdit::editingFinished, this, &TDireccionesFrm::coloniaEscrita);
    for (QComboBox *c : {m_colonia, m_codigoPostal, m_localidad, m_municipio, m_estado, m_pais}) {
        // Both signals are needed: picking changes the index, typing changes the text.
        connect(c, &QComboBox::currentIndexChanged, this, [c] { actualizaVacio(c); });
        connect(c, &QComboBox::editTextChanged, this, [c] { actualizaVacio(c); });
    }

    aplicaEstilo();
    // The panel starts as a fiscal address, with México chosen.
    inicializaDireccion(true);
}

TDireccionesFrm::~TDireccionesFrm() = default;

QLineEdit *TDireccionesFrm::creaEdit(const QString &nombre, const QString &prompt, int maximo)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(nombre);
    e->setPlaceholderText(prompt);
    limitaBytes(e, maximo);
    e->setFixedHeight(kAltoCampo);
    // Entering a field again removes its error mark.
    connect(e, &QLineEdit::textEdited, e, [e] { TStyleFrm::marcaError(e, false); });
    return e;
}

QComboBox *TDireccionesFrm::creaCombo(const QString &nombre, const QString &ph, bool editable)
{
    auto *c = new QComboBox(this);
    c->setObjectName(nombre);
    c->setProperty(kPlaceholder, ph);
    c->setFixedHeight(kAltoCampo);
    c->setMaxVisibleItems(14);
    // Long catalogue names must not widen the panel.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    if (editable) {
        c->setEditable(true);
        // `NoInsert` keeps Enter from adding items; unknown text becomes an item only through
        // `elige`.
        c->setInsertPolicy(QComboBox::NoInsert);
        // No inline completion: what is typed is what the box holds.
        c->setCompleter(nullptr);
        // Lets `eventFilter` replace the placeholder when typing starts.
        c->lineEdit()->installEventFilter(this);
    }
    connect(c, &QComboBox::activated, c, [c] { TStyleFrm::marcaError(c, false); });
    // Item 0 is the placeholder even before any catalogue is loaded.
    c->addItem(ph);
    return c;
}

void TDireccionesFrm::agrega(QGridLayout *rejilla, const QString &etiqueta, QWidget *campo, int fila, int columna,
                             int ancho)
{
    auto *tx = new QLabel(etiqueta, this);
    // The prefix is swapped: "CmbColonia" becomes "TxColonia" and "EdCalle" becomes "TxCalle".
    tx->setObjectName(QStringLiteral("Tx")
                      + campo->objectName().mid(campo->objectName().startsWith(QLatin1String("Cmb")) ? 3 : 2));
    tx->setBuddy(campo);
    rejilla->addWidget(tx, fila, columna, 1, ancho, Qt::AlignLeft | Qt::AlignBottom);
    // The fixed-width postal code is aligned left instead of filling its cell.
    rejilla->addWidget(campo, fila + 1, columna, 1, ancho, campo == m_codigoPostal ? Qt::AlignLeft : Qt::Alignment());
}

void TDireccionesFrm::aplicaEstilo()
{
    const TStyleFrm &estilo = TStyleFrm::instancia();
    // Theme colours with fallbacks; `%4` greys combos marked empty.
    const QString texto = estilo.color(QStringLiteral("ColorTexto"), QColor(0x60, 0x60, 0x60)).name();
    const QString borde = estilo.color(QStringLiteral("Separador"), QColor(0xBD, 0xBD, 0xBD)).name();
    const QString foco = estilo.color(QStringLiteral("TextoNaranja"), QColor(0xF6, 0x92, 0x1E)).name();
    const QString apagado = estilo.color(QStringLiteral("CallOut"), QColor(0x87, 0x87, 0x87)).name();
    // Selectors only: TStyleFrm::marcaError adds its red frame to a field's own sheet.
    setStyleSheet(
        QStringLiteral("QLabel{color:%1;}"
                       "QLineEdit,QComboBox{background:#ffffff;color:#303030;border:1px solid %2;border-radius:3px;"
                       "padding:0 6px;selection-background-color:%3;}"
                       "QLineEdit:focus,QComboBox:focus{border-color:%3;}"
                       "QComboBox QLineEdit{border:none;padding:0;background:transparent;}"
                       "QComboBox[vacio=\"true\"],QComboBox[vacio=\"true\"] QLineEdit{color:%4;}"
                       "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:center right;width:22px;"
                       "border:none;}"
                       "QComboBox::down-arrow{image:url(:/ficheral/flecha.png);}"
                       "QComboBox QAbstractItemView{background:#ffffff;color:#303030;border:1px solid %2;"
                       "selection-background-color:%3;selection-color:#ffffff;outline:0;}")
            .arg(texto, borde, foco, apagado));
}

TDireccionesFrm *TDireccionesFrm::compartido()
{
    // Created on first use with no parent; `insertaEn` gives it one.
    if (!unico())
        unico() = new TDireccionesFrm;
    return unico();
}

void TDireccionesFrm::insertaEn(QWidget *contenedor)
{
    if (!contenedor)
        return;
    QLayout *layout = contenedor->layout();
    if (!layout) {
        layout = new QVBoxLayout(contenedor);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Reparenting takes the panel out of the old window's layout.
    if (parentWidget() != contenedor || layout->indexOf(this) < 0) {
        setParent(contenedor);
        layout->addWidget(this);
    }
    show();
}

void TDireccionesFrm::inicializaDireccion(bool domicilioFiscal)
{
    // The edits are cleared. The combos are not cleared here because `inicializaPais` refills
    // every one of them.
    for (QLineEdit *e : {m_calle, m_noExterior, m_noInterior, m_referencia}) {
        e->clear();
        TStyleFrm::marcaError(e, false);
    }
    for (QComboBox *c : {m_colonia, m_codigoPostal, m_localidad, m_municipio, m_estado, m_pais})
        TStyleFrm::marcaError(c, false);
    // A fiscal address starts at México; any other starts on the placeholder.
    inicializaPais(domicilioFiscal ? QStringLiteral("MEX") : QString());
}

void TDireccionesFrm::inicializaPais(const QString &valor)
{
    // Fill, choose, then refill everything below, so the lower lists match the chosen country.
    llena(m_pais, TFicheralCatalogosFrm::getPaises());
    elige(m_pais, valor);
    reiniciaDesde(m_pais);
}

void TDireccionesFrm::inicializaEstado(const QString &valor)
{
    const QString pais = claveElegida(m_pais);
    // With no country key, the list holds only the placeholder.
    llena(m_estado, pais.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getEstados(pais));
    elige(m_estado, valor);
    reiniciaDesde(m_estado);
}

void TDireccionesFrm::inicializaMunicipio(const QString &valor)
{
    const QString estado = claveElegida(m_estado);
    llena(m_municipio, estado.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getMunicipios(estado));
    elige(m_municipio, valor);
    reiniciaDesde(m_municipio);
}

void TDireccionesFrm::inicializaLocalidad(const QString &valor)
{
    const QString estado = claveElegida(m_estado);
    // Localities are filtered by state, not by municipality.
    llena(m_localidad, estado.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getLocalidades(estado));
    elige(m_localidad, valor);
    reiniciaDesde(m_localidad);
}

void TDireccionesFrm::inicializaCodigoPostal(const QString &valor)
{
    llenaCodigosPostales(true, valor);
    reiniciaDesde(m_codigoPostal);
}

void TDireccionesFrm::inicializaCodigoPostalSinLocalidad(const QString &valor)
{
    llenaCodigosPostales(false, valor);
    reiniciaDesde(m_codigoPostal);
}

void TDireccionesFrm::inicializaColonia(const QString &valor)
{
    // Colonias come from the postal code's value, not from a key.
    const QString cp = codigoPostal();
    llena(m_colonia, cp.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getColonias(cp), true);
    elige(m_colonia, valor);
}

void TDireccionesFrm::llenaCodigosPostales(bool conLocalidad, const QString &valor)
{
    const QString estado = claveElegida(m_estado);
    const QString municipio = claveElegida(m_municipio);
    // Without the locality, the codes cover the whole municipality.
    const QString localidad = conLocalidad ? claveElegida(m_localidad) : QString();
    TListaCatalogo codigos = TFicheralCatalogosFrm::getCodigosPostales(estado, municipio, localidad);
    // A locality the municipality's codes do not name narrows nothing.
    if (codigos.isEmpty() && !localidad.isEmpty() && !municipio.isEmpty())
        codigos = TFicheralCatalogosFrm::getCodigosPostales(estado, municipio);
    // Called from `reiniciaDesde` as well, so it must not cascade itself.
    llena(m_codigoPostal, codigos);
    elige(m_codigoPostal, valor);
}

// Resets every list that depends on `combo`.
void TDireccionesFrm::reiniciaDesde(QComboBox *combo)
{
    // Each block moves `combo` one level down, so one call refills every level below the starting
    // one. Starting at the country refills all five lists; starting at the locality refills only
    // the postal code and colonia lists.
    if (combo == m_pais) {
        const QString pais = claveElegida(m_pais);
        llena(m_estado, pais.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getEstados(pais));
        combo = m_estado;
    }
    if (combo == m_estado) {
        const QString estado = claveElegida(m_estado);
        llena(m_municipio, estado.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getMunicipios(estado));
        llena(m_localidad, estado.isEmpty() ? TListaCatalogo() : TFicheralCatalogosFrm::getLocalidades(estado));
        combo = m_municipio;
    }
    // The municipality and the locality both lead to the same refill, with the locality included.
    if (combo == m_municipio || combo == m_localidad) {
        llenaCodigosPostales(true, QString());
        combo = m_codigoPostal;
    }
    if (combo == m_codigoPostal)
        inicializaColonia(QString());
}

void TDireccionesFrm::paisElegido()
{
    reiniciaDesde(m_pais);
}

void TDireccionesFrm::estadoElegido()
{
    reiniciaDesde(m_estado);
}

void TDireccionesFrm::municipioElegido()
{
    reiniciaDesde(m_municipio);
}

void TDireccionesFrm::localidadElegida()
{
    reiniciaDesde(m_localidad);
}

void TDireccionesFrm::codigoPostalEscrito(const QString &texto)
{
    TStyleFrm::marcaError(m_codigoPostal, false);
    // Only a complete five-digit code acts; partial typing leaves the lists alone.
    static const QRegularExpression cinco(QStringLiteral("^[0-9]{5}$"));
    const QString cp = texto.trimmed();
    if (cinco.match(cp).hasMatch())
        aplicaCodigoPostal(cp);
}

void TDireccionesFrm::coloniaEscrita()
{
    // A colonia the catalogue lacks becomes an item, so it counts as chosen.
    const QString texto = m_colonia->currentText().trimmed();
    const int i = m_colonia->findText(texto, Qt::MatchFixedString);
    // An existing item that matches is selected; one already current is left as is.
    if (i >= 0 && i != m_colonia->currentIndex())
        m_colonia->setCurrentIndex(i);
    else if (i < 0)
        elige(m_colonia, texto);
}

bool TDireccionesFrm::aplicaCodigoPostal(const QString &cp)
{
    // Each line has the form KEY=VALUE.
    const QStringList lineas = TFicheralCatalogosFrm::getCodigoPostalByCP(cp);
    if (lineas.isEmpty()) {
        inicializaColonia(QString());
        return false;
    }
    QHash<QString, QString> valores;
    for (const QString &linea : lineas) {
        const qsizetype i = linea.indexOf(QLatin1Char('='));
        valores.insert(linea.left(i), linea.mid(i + 1));
    }
    // Every code of the catalogue lies in México.
    if (claveElegida(m_pais) != QLatin1String("MEX")) {
        // A country list holding only the placeholder is filled first, so that `elige` finds
        // México instead of appending a bare item.
        if (m_pais->count() <= 1)
            llena(m_pais, TFicheralCatalogosFrm::getPaises());
        elige(m_pais, QStringLiteral("MEX"));
        reiniciaDesde(m_pais);
    }
    const QString estado = valores.value(QStringLiteral("ESTADOCLAVE"));
    // The state is reset only when it differs, so the current municipality and locality lists are
    // kept otherwise.
    if (claveElegida(m_estado) != estado) {
        elige(m_estado, estado);
        reiniciaDesde(m_estado);
    }
    // These choices come after the state cascade has filled their lists.
    elige(m_municipio, valores.value(QStringLiteral("MUNICIPIOCLAVE")));
    elige(m_localidad, valores.value(QStringLiteral("LOCALIDADCLAVE")));
    // The code list is refilled for the new municipality and locality, and the typed code is
    // chosen in it.
    llenaCodigosPostales(true, valores.value(QStringLiteral("CODIGOPOSTAL")));
    inicializaColonia(QString());
    // A code with a single colonia leaves nothing to choose.
    if (m_colonia->count() == 2)
        elige(m_colonia, m_colonia->itemText(1));
    return true;
}

QString TDireccionesFrm::codigoPostal() const
{
    // Empty while the box shows its placeholder.
    return valorDe(m_codigoPostal);
}

TDireccionesFrm::Direccion TDireccionesFrm::direccion() const
{
    Direccion d;
    d.calle = m_calle->text().trimmed();
    d.noExterior = m_noExterior->text().trimmed();
    d.noInterior = m_noInterior->text().trimmed();
    d.referencia = m_referencia->text().trimmed();
    d.colonia = valorDe(m_colonia);
    d.codigoPostal = valorDe(m_codigoPostal);
    d.localidad = valorDe(m_localidad);
    d.municipio = valorDe(m_municipio);
    d.estado = valorDe(m_estado);
    d.pais = valorDe(m_pais);
    return d;
}

void TDireccionesFrm::setDireccion(const Direccion &d)
{
    // Each call fills its list from the key chosen just above it, so this order must be kept.
    inicializaPais(d.pais);
    inicializaEstado(d.estado);
    inicializaMunicipio(d.municipio);
    // Without a locality, the codes are looked up by municipality alone.
    if (!d.localidad.isEmpty()) {
        inicializaLocalidad(d.localidad);
        if (!d.codigoPostal.isEmpty())
            inicializaCodigoPostal(d.codigoPostal);
    } else if (!d.codigoPostal.isEmpty()) {
        inicializaCodigoPostalSinLocalidad(d.codigoPostal);
    }
    // The colonia comes last, after the postal code it depends on.
    inicializaColonia(d.colonia);
    m_referencia->setText(d.referencia);
    m_noExterior->setText(d.noExterior);
    m_noInterior->setText(d.noInterior);
    m_calle->setText(d.calle);
}

bool TDireccionesFrm::eventFilter(QObject *objeto, QEvent *evento)
{
    // A box that shows its placeholder ("Códig" fills the postal code's five
    // characters) gives way to what is typed: entering or clicking selects
    // it, and the first typed character replaces it whatever the cursor.
    for (QComboBox *c : {m_codigoPostal, m_colonia}) {
        QLineEdit *e = c->lineEdit();
        // Only boxes showing their placeholder are handled; a truly empty box has nothing to
        // replace.
        if (objeto != e || !esPlaceholder(c, e->text()) || e->text().isEmpty())
            continue;
        switch (evento->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonRelease:
            // Deferred until after the event is handled, so the line edit's own focus or click
            // handling does not undo the selection.
            QTimer::singleShot(0, e, [c, e] {
                if (esPlaceholder(c, e->text()))
                    e->selectAll();
            });
            break;
        case QEvent::KeyPress: {
            const QString texto = static_cast<QKeyEvent *>(evento)->text();
            // Only printable keys clear the box; arrows and other navigation keys leave the
            // placeholder.
            if (!texto.isEmpty() && texto.at(0).isPrint())
                e->clear();
            break;
        }
        default: break;
        }
    }
    // The event is never consumed, so the typed character still goes into the now-empty edit.
    return QWidget::eventFilter(objeto, evento);
}
