#pragma once
#include "CatalogosSat.h"

class QComboBox;

// The SAT catalogues as the windows use them: the readers of TCatalogosSat
// plus the filling of lists.
class TFicheralCatalogosFrm : public TCatalogosSat
{
public:
    // Empties the combo, adds REGIMEN_FISCAL as item 0 and then one item per
    // régimen ("601 - General de Ley Personas Morales", key as item data);
    // item 0 is selected.
    static void inicializaRegimenFiscal(QComboBox *combo, const QString &rfc);
};
