/*
 * Declares the payroll entities. Each FICHERAL_ENLACE binds a named accessor to a foreign key of
 * the entity's table. The receipt holds its employee outside its own columns, in a shared pointer
 * that is set by the caller or by cargaColecciones and that despuesDeGuardar persists through a
 * link row once the receipt is saved. Deductions map the "gravado" accessors onto their single
 * amount column.
 */
#pragma once
#include "Comprobante.h"

// Payroll: employees, receipts and their perceptions and deductions.

class TEmpleado : public TEntidad
{
    FICHERAL_ENTIDAD(TEmpleado, EMPLEADO)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::EMPLEADO_IDNEGOCIOFK)
    FICHERAL_ENLACE(TDatosfiscales, Datosfiscales, Esquema::EMPLEADO_DATOSFISCALESFK)
    FICHERAL_ENLACE(TPersona, Persona, Esquema::EMPLEADO_IDPERSONAFK)
    void setIdnegocio(int id) { setIdnegociofk(id); }
    // The employee's company key under the getIdnegocio name that TNegocio uses, with setIdnegocio
    // as its setter.
    int getIdnegocio() const { return getIdnegociofk(); }
    std::vector<Enlace> enlaces() const override;
    // Exact CURP.
    static std::unique_ptr<TEmpleado> getByCURP(const QString &curp, TConexionSesion &c);
};

class TNominacomprobante : public TEntidad
{
    FICHERAL_ENTIDAD(TNominacomprobante, NOMINACOMPROBANTE)
    FICHERAL_ENLACE(TComprobante, Comprobante, Esquema::NOMINACOMPROBANTE_IDCOMPROBANTEFK)
    FICHERAL_ENLACE(TMetodopago, Metodopago, Esquema::NOMINACOMPROBANTE_IDMETODOPAGOFK)
    FICHERAL_ENLACE(TNegocio, Negocio, Esquema::NOMINACOMPROBANTE_IDNEGOCIOFK)
    // The receipt's employee. EMPLEADONOMINAFK refers to EMPLEADONOMINA, not to
    // EMPLEADO, so the employee is linked through NOMINACOMPROBANTEEMPLEADO.
    void setEmpleadonomina(std::shared_ptr<TEmpleado> e) { m_empleado = std::move(e); }
    // Stores a copy of e, so later changes to the caller's object do not reach the receipt.
    void setEmpleadonomina(const TEmpleado &e) { m_empleado = std::make_shared<TEmpleado>(e); }
    // Null when no employee was set or when cargaColecciones found no link.
    std::shared_ptr<TEmpleado> getEmpleadonomina() const { return m_empleado; }
    std::vector<Enlace> enlaces() const override;
    bool despuesDeGuardar(TConexionSesion &c) override;
    void cargaColecciones(TConexionSesion &c) override;

private:
    // Shared with the caller when it was set by pointer; cleared and refilled by cargaColecciones.
    std::shared_ptr<TEmpleado> m_empleado;
};

class TPercepcion : public TEntidad
{
    FICHERAL_ENTIDAD(TPercepcion, PERCEPCION)
    FICHERAL_ENLACE(TNominacomprobante, Idrecibonomina, Esquema::PERCEPCION_IDNOMINACOMPROBANTEFK)
};

class TDeduccion : public TEntidad
{
    FICHERAL_ENTIDAD(TDeduccion, DEDUCCION)
    FICHERAL_ENLACE(TNominacomprobante, Reciboj, Esquema::DEDUCCION_IDNOMINACOMPROBANTEFK)
    // A deduction row holds one amount (IMPORTE).
    void setImportegravado(const QString &v) { setImporte(v); }
    void setImportegravado(double v) { setImporte(v); }
    // Reads IMPORTE, the same column that both setters write.
    QString getImportegravado() const { return getImporte(); }
};
