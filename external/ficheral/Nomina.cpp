/*
 * Employee lookup and the persistence of a payroll receipt's employee. The employee is not a
 * column of the receipt. After the receipt is saved, despuesDeGuardar writes or updates one
 * NOMINACOMPROBANTEEMPLEADO row linking the two, and cargaColecciones reads the employee back
 * through that row.
 */
#include "Nomina.h"

using namespace Esquema;
using Registro::Condicion;

static const QString T = QStringLiteral("T");

std::vector<TEntidad::Enlace> TEmpleado::enlaces() const
{
    return {enlaceA<TDatosfiscales>(EMPLEADO_DATOSFISCALESFK), enlaceA<TPersona>(EMPLEADO_IDPERSONAFK)};
}

std::unique_ptr<TEmpleado> TEmpleado::getByCURP(const QString &curp, TConexionSesion &c)
{
    return Registro::primero<TEmpleado>(c, {}, {{T, &EMPLEADO, EMPLEADO_CURP, curp}});
}

std::vector<TEntidad::Enlace> TNominacomprobante::enlaces() const
{
    return {enlaceA<TMetodopago>(NOMINACOMPROBANTE_IDMETODOPAGOFK)};
}

bool TNominacomprobante::despuesDeGuardar(TConexionSesion &c)
{
    // With no employee, or one not stored yet, the link is left untouched and the save still
    // counts as successful.
    if (!m_empleado || !m_empleado->tieneClave())
        return true;
    const std::vector<Condicion> cond{
        {T, &NOMINACOMPROBANTEEMPLEADO, NOMINACOMPROBANTEEMPLEADO_IDNOMINACOMPROBANTEFK, clave()}};
    // Only the first link row of the receipt is read.
    const auto filas = Registro::busca(c, NOMINACOMPROBANTEEMPLEADO, {}, cond, false, 1);
    TEntidad enlace(NOMINACOMPROBANTEEMPLEADO);
    if (!filas.empty()) {
        Registro::llena(enlace, filas.front());
        // The same employee is already linked, so there is nothing to write.
        if (enlace.valor(NOMINACOMPROBANTEEMPLEADO_IDEMPLEADOFK).toInt() == m_empleado->clave())
            return true;
    }
    // Either the row that was read, now pointing to another employee, or a new row when none
    // existed, is saved with both keys.
    enlace.asigna(NOMINACOMPROBANTEEMPLEADO_IDNOMINACOMPROBANTEFK, clave());
    enlace.asigna(NOMINACOMPROBANTEEMPLEADO_IDEMPLEADOFK, m_empleado->clave());
    return Registro::guarda(enlace, c);
}

void TNominacomprobante::cargaColecciones(TConexionSesion &c)
{
    // Reset first, so a receipt without a key or without a link row ends with no employee.
    m_empleado.reset();
    if (!tieneClave())
        return;
    const auto filas = Registro::busca(
        c, NOMINACOMPROBANTEEMPLEADO, {},
        {{T, &NOMINACOMPROBANTEEMPLEADO, NOMINACOMPROBANTEEMPLEADO_IDNOMINACOMPROBANTEFK, clave()}}, false, 1);
    // A null employee key in the link row also leaves the receipt without an employee.
    if (!filas.empty() && !filas.front().value(NOMINACOMPROBANTEEMPLEADO_IDEMPLEADOFK).isNull())
        m_empleado = TEmpleado::getById(filas.front().value(NOMINACOMPROBANTEEMPLEADO_IDEMPLEADOFK).toInt(), c);
}
