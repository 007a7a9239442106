#include "FicheralCatalogosFrm.h"

#include "Constantes.h"

#include <QComboBox>

void TFicheralCatalogosFrm::inicializaRegimenFiscal(QComboBox *combo, const QString &rfc)
{
    if (!combo)
        return;
    // Filling is not a choice of the user: no change signals.
    const QSignalBlocker bloqueo(combo);
    combo->clear();
    combo->addItem(Constantes::REGIMEN_FISCAL);
    for (const TElementoCatalogo &r : getRegimenes(rfc))
        combo->addItem(r.texto(), r.clave);
    combo->setCurrentIndex(0);
}
