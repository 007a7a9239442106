#pragma once

class QWidget;
class TFicheralLocalFrm;

// Deleting the session company from its configuration view.
namespace EmpresaEliminacion {

// Asks (Cancel by default), takes the user's password, writes the company's
// archive and only then deactivates the company, its user and its registry
// entry. True when the company is gone; otherwise the reason was shown and
// nothing changed.
bool elimina(TFicheralLocalFrm &registro, QWidget *padre);

} // namespace EmpresaEliminacion
