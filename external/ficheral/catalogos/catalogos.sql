-- Builds Catalogos.db from the SAT catalogues of this folder. Run by the
-- sqlite3 shell from this folder (BuildCatalogos.cmake).
.bail on
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;

.read phpcfdi/schemas/cfdi_paises.sql
.read phpcfdi/data/cfdi_paises.sql
.read phpcfdi/schemas/cfdi_40_estados.sql
.read phpcfdi/data/cfdi_40_estados.sql
.read phpcfdi/schemas/cfdi_40_municipios.sql
.read phpcfdi/data/cfdi_40_municipios.sql
.read phpcfdi/schemas/cfdi_40_localidades.sql
.read phpcfdi/data/cfdi_40_localidades.sql
.read phpcfdi/schemas/cfdi_regimenes_fiscales.sql
.read phpcfdi/data/cfdi_regimenes_fiscales.sql
.read phpcfdi/schemas/cfdi_formas_pago.sql
.read phpcfdi/data/cfdi_formas_pago.sql
.read phpcfdi/schemas/cfdi_metodos_pago.sql
.read phpcfdi/data/cfdi_metodos_pago.sql

-- The keys a CFDI 4.0 is issued with (the issuing engine's checks and the
-- catCFDI.xsd the build writes for its schema).
.read phpcfdi/schemas/cfdi_40_formas_pago.sql
.read phpcfdi/data/cfdi_40_formas_pago.sql
.read phpcfdi/schemas/cfdi_40_metodos_pago.sql
.read phpcfdi/data/cfdi_40_metodos_pago.sql
.read phpcfdi/schemas/cfdi_40_monedas.sql
.read phpcfdi/data/cfdi_40_monedas.sql
.read phpcfdi/schemas/cfdi_40_tipos_comprobantes.sql
.read phpcfdi/data/cfdi_40_tipos_comprobantes.sql
.read phpcfdi/schemas/cfdi_40_exportaciones.sql
.read phpcfdi/data/cfdi_40_exportaciones.sql
.read phpcfdi/schemas/cfdi_40_objetos_impuestos.sql
.read phpcfdi/data/cfdi_40_objetos_impuestos.sql
.read phpcfdi/schemas/cfdi_40_impuestos.sql
.read phpcfdi/data/cfdi_40_impuestos.sql
.read phpcfdi/schemas/cfdi_40_tipos_factores.sql
.read phpcfdi/data/cfdi_40_tipos_factores.sql
.read phpcfdi/schemas/cfdi_40_reglas_tasa_cuota.sql
.read phpcfdi/data/cfdi_40_reglas_tasa_cuota.sql
.read phpcfdi/schemas/cfdi_40_tipos_relaciones.sql
.read phpcfdi/data/cfdi_40_tipos_relaciones.sql
.read phpcfdi/schemas/cfdi_40_periodicidades.sql
.read phpcfdi/data/cfdi_40_periodicidades.sql
.read phpcfdi/schemas/cfdi_40_meses.sql
.read phpcfdi/data/cfdi_40_meses.sql
.read phpcfdi/schemas/cfdi_40_regimenes_fiscales.sql
.read phpcfdi/data/cfdi_40_regimenes_fiscales.sql
.read phpcfdi/schemas/cfdi_40_usos_cfdi.sql
.read phpcfdi/data/cfdi_40_usos_cfdi.sql
.read phpcfdi/schemas/cfdi_40_claves_unidades.sql
.read phpcfdi/data/cfdi_40_claves_unidades.sql

-- The workbook export carries sheet breaks and sub-headers between the rows:
-- only rows that start with a five-digit code are postal codes.
CREATE TEMP TABLE cp_crudo(cp TEXT, estado TEXT, municipio TEXT, localidad TEXT,
                           frontera TEXT, desde TEXT, hasta TEXT, huso TEXT);
.import --csv --skip 1 sat/c_codigo_postal.sql.csv cp_crudo
CREATE TEMP TABLE colonia_crudo(clave TEXT, cp TEXT, nombre TEXT);
.import --csv --skip 1 sat/c_colonia.csv colonia_crudo

CREATE TABLE codigos_postales(
  cp TEXT NOT NULL PRIMARY KEY,
  estado TEXT NOT NULL,
  municipio TEXT,
  localidad TEXT,
  huso TEXT
) WITHOUT ROWID;
-- This release still names Ciudad de México DIF; the state catalogue says CMX.
INSERT INTO codigos_postales
  SELECT cp, CASE estado WHEN 'DIF' THEN 'CMX' ELSE estado END,
         NULLIF(municipio, ''), NULLIF(localidad, ''), NULLIF(huso, '')
  FROM cp_crudo WHERE cp GLOB '[0-9][0-9][0-9][0-9][0-9]';
CREATE INDEX codigos_postales_lugar ON codigos_postales(estado, municipio, localidad);

CREATE TABLE colonias(
  cp TEXT NOT NULL,
  colonia TEXT NOT NULL,
  texto TEXT NOT NULL,
  PRIMARY KEY(cp, colonia)
) WITHOUT ROWID;
INSERT INTO colonias
  SELECT cp, clave, nombre FROM colonia_crudo WHERE cp GLOB '[0-9][0-9][0-9][0-9][0-9]';

CREATE INDEX estados_pais ON cfdi_40_estados(pais);
CREATE INDEX municipios_estado ON cfdi_40_municipios(estado);
CREATE INDEX localidades_estado ON cfdi_40_localidades(estado);

ANALYZE;
VACUUM;
