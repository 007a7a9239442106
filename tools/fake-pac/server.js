#!/usr/bin/env node
// Stand-in for the PAC's desktop stamping service: a SOAP server built from
// stampclient/ServicioEscritorio.wsdl that answers from a small JSON state
// file (see README.md beside this file). It listens on loopback only.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const soap = require('soap');

const RUTA_SERVICIO = '/WSDesk33/ServicioEscritorio.svc';
const EXITO = '200';

function argumentos(argv) {
  const a = { port: 8733, wsdl: path.join(__dirname, '..', '..', 'stampclient', 'ServicioEscritorio.wsdl') };
  for (let i = 0; i < argv.length; i++) {
    const valor = argv[i + 1];
    switch (argv[i]) {
      case '--state': a.state = valor; i++; break;
      case '--port': a.port = Number(valor); i++; break;
      case '--wsdl': a.wsdl = valor; i++; break;
      default:
        throw new Error(`argumento desconocido: ${argv[i]}`);
    }
  }
  if (!a.state) throw new Error('uso: server.js --state ESTADO.json [--port PUERTO] [--wsdl ARCHIVO]');
  if (!Number.isInteger(a.port) || a.port < 0 || a.port > 65535) throw new Error('puerto no válido');
  return a;
}

const opciones = argumentos(process.argv.slice(2));

// The state is read on every call and written back after every change, so
// a test or a person can edit it while the server runs.
function leeEstado() {
  const estado = JSON.parse(fs.readFileSync(opciones.state, 'utf8'));
  estado.cuenta = estado.cuenta || {};
  estado.emisores = estado.emisores || {};
  estado.fallas = estado.fallas || {};
  return estado;
}

function guardaEstado(estado) {
  const temporal = `${opciones.state}.${process.pid}.tmp`;
  fs.writeFileSync(temporal, JSON.stringify(estado, null, 2));
  fs.renameSync(temporal, opciones.state);
}

const texto = (v) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

// Members of the data-contract types carry its namespace prefix (declared
// on the WSDL's root); keys are written in the order given.
function contrato(valor) {
  if (Array.isArray(valor)) return valor.map(contrato);
  if (valor === null || typeof valor !== 'object') return valor;
  const r = {};
  for (const [k, v] of Object.entries(valor)) if (v !== undefined) r[`ser:${k}`] = contrato(v);
  return r;
}

function respuesta(codigo, mensaje, detalle, propios) {
  return contrato({
    Codigo: codigo,
    MensajeError: mensaje,
    MensajeErrorDetalle: detalle,
    OperacionExitosa: codigo === EXITO,
    ...(codigo === EXITO ? propios : {}),
  });
}

const exito = (propios) => respuesta(EXITO, '', '', propios);
const falla = (codigo, mensaje, detalle = '') => respuesta(codigo, mensaje, detalle, {});

class FallaNegocio extends Error {
  constructor(codigo, mensaje, detalle = '') {
    super(mensaje);
    this.codigo = codigo;
    this.detalle = detalle;
  }
}

function emisor(estado, rfc) {
  const e = estado.emisores[texto(rfc)];
  if (!e) throw new FallaNegocio('404', 'El RFC no está registrado', texto(rfc));
  e.series = e.series || [];
  e.timbrados = e.timbrados || [];
  return e;
}

function serie(e, nombre) {
  const s = e.series.find((x) => x.serie === texto(nombre));
  if (!s) throw new FallaNegocio('404', 'La serie no está registrada', texto(nombre));
  return s;
}

const pendientesDe = (e, nombreSerie) =>
  e.timbrados.filter((t) => t.serie === nombreSerie && !t.confirmado && !t.cancelado);

function datosTimbre(t) {
  return {
    FechaTimbrado: t.fecha,
    NoCertificadoSAT: t.noCertificadoSAT,
    SelloCFD: t.selloCFD,
    SelloSAT: t.selloSAT,
    UUID: t.uuid,
    XMLResultado: t.xml,
  };
}

const escapaAtributo = (s) =>
  s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;').replace(/>/g, '&gt;');

// A stamp that looks like the SAT's: the fiscal-stamp complement goes into
// the document's Complemento (made when it has none).
function timbra(cfd) {
  const uuid = crypto.randomUUID().toUpperCase();
  const fecha = new Date().toISOString().slice(0, 19);
  const sello = /\sSello="([^"]*)"/.exec(cfd);
  const t = {
    uuid,
    fecha,
    noCertificadoSAT: '00001000000505211329',
    selloCFD: sello ? sello[1] : '',
    selloSAT: crypto.createHash('sha256').update(cfd + uuid).digest('base64'),
  };
  const tfd =
    '<tfd:TimbreFiscalDigital xmlns:tfd="http://www.sat.gob.mx/TimbreFiscalDigital" Version="1.1"' +
    ` UUID="${uuid}" FechaTimbrado="${fecha}" RfcProvCertif="SPR190613I52"` +
    ` SelloCFD="${escapaAtributo(t.selloCFD)}" NoCertificadoSAT="${t.noCertificadoSAT}" SelloSAT="${t.selloSAT}"/>`;
  if (cfd.includes('</cfdi:Complemento>')) t.xml = cfd.replace('</cfdi:Complemento>', `${tfd}</cfdi:Complemento>`);
  else if (cfd.includes('</cfdi:Comprobante>'))
    t.xml = cfd.replace('</cfdi:Comprobante>', `<cfdi:Complemento>${tfd}</cfdi:Complemento></cfdi:Comprobante>`);
  else throw new FallaNegocio('301', 'El CFD no es un comprobante', 'Falta el elemento cfdi:Comprobante');
  return t;
}

function consume(estado, args) {
  const e = emisor(estado, args.RFC);
  const s = serie(e, args.Serie);
  if (!(s.creditos > 0)) throw new FallaNegocio('402', 'La serie no tiene créditos', s.serie);
  const t = timbra(texto(args.CFD));
  s.creditos -= 1;
  e.timbrados.push({ serie: s.serie, folio: String(e.timbrados.length + 1), confirmado: false, cancelado: false, ...t });
  guardaEstado(estado);
  return exito({ CodigoDeConfirmacion: '', Creditos: s.creditos, Timbre: datosTimbre(t), XMLResultado: t.xml });
}

function cancela(estado, args) {
  const e = emisor(estado, args.RFCEmisor);
  if (!texto(args.certificadoPKCS12_Base64) || !texto(args.passwordPKCS12))
    throw new FallaNegocio('305', 'Falta el certificado PKCS#12 o su contraseña');
  const lista = args.listaUUID && args.listaUUID.string;
  const uuids = (Array.isArray(lista) ? lista : lista === undefined ? [] : [lista]).map(texto);
  if (uuids.length === 0) throw new FallaNegocio('400', 'La lista de UUID está vacía');
  const fecha = new Date().toISOString().slice(0, 19);
  const detalles = uuids.map((u) => {
    const t = e.timbrados.find((x) => x.uuid.toUpperCase() === u.toUpperCase());
    if (t) t.cancelado = true;
    return { Codigo: t ? '201' : '205', FechaCancelacion: fecha, UUID: u };
  });
  guardaEstado(estado);
  const folios = detalles
    .map((d) => `<Folios><UUID>${escapaAtributo(d.UUID)}</UUID><EstatusUUID>${d.Codigo}</EstatusUUID></Folios>`)
    .join('');
  const acuse = `<Acuse Fecha="${fecha}" RfcEmisor="${escapaAtributo(texto(args.RFCEmisor))}">${folios}</Acuse>`;
  return exito({ DetallesCancelacion: { DatosCancelacion: detalles }, XMLAcuse: acuse });
}

// A real PKCS#12 bundle made by the openssl command from the SAT's DER
// certificate and encrypted PKCS#8 key; passwords travel in the environment.
function generaPfx(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fake-pac-'));
  try {
    const cer = path.join(dir, 'c.cer');
    const key = path.join(dir, 'c.key');
    fs.writeFileSync(cer, Buffer.from(texto(args.llavePublicaBase64), 'base64'));
    fs.writeFileSync(key, Buffer.from(texto(args.llavePrivadaBase64), 'base64'));
    const env = { ...process.env, FAKE_PAC_PASS: texto(args.passwordCertificado) };
    const opts = { env, stdio: ['ignore', 'pipe', 'pipe'] };
    execFileSync('openssl', ['x509', '-inform', 'DER', '-in', cer, '-out', `${cer}.pem`], opts);
    execFileSync('openssl', ['pkcs8', '-inform', 'DER', '-in', key, '-passin', 'env:FAKE_PAC_PASS', '-out', `${key}.pem`, '-passout', 'env:FAKE_PAC_PASS', '-topk8', '-v2', 'aes-256-cbc'], opts);
    const pfx = execFileSync('openssl', ['pkcs12', '-export', '-in', `${cer}.pem`, '-inkey', `${key}.pem`, '-passin', 'env:FAKE_PAC_PASS', '-passout', 'env:FAKE_PAC_PASS'], opts);
    return exito({ PFX: pfx.toString('base64') });
  } catch (err) {
    throw new FallaNegocio('306', 'No se pudo generar el PFX', String(err.stderr || err.message).trim());
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const operaciones = {
  AgregaCliente(estado, args) {
    estado.emisores[texto(args.RFC)] = estado.emisores[texto(args.RFC)] || { cartaFirmada: false, series: [], timbrados: [] };
    const e = emisor(estado, args.RFC);
    let s = e.series.find((x) => x.serie === texto(args.Serie));
    if (!s) e.series.push((s = { serie: texto(args.Serie), creditos: 0 }));
    s.creditos += Number(args.Creditos) || 0;
    guardaEstado(estado);
    return exito({ CodigoDeConfirmacion: '', Creditos: s.creditos });
  },
  ObtieneSeries(estado, args) {
    const e = emisor(estado, args.RFC);
    return exito({ Series: { SerieCreditos: e.series.map((s) => ({ Creditos: s.creditos, Serie: s.serie })) } });
  },
  ConsumeTimbre: consume,
  ConsumeCFDIRetenciones: consume,
  CancelaCFDI: cancela,
  CancelaCFDIRetenciones: cancela,
  ConfirmaRecepcion(estado, args) {
    const e = emisor(estado, args.RFCEmisor);
    const t = pendientesDe(e, texto(args.Serie)).find((x) => x.uuid.toUpperCase() === texto(args.UUID).toUpperCase());
    if (!t) throw new FallaNegocio('404', 'No hay un comprobante pendiente con ese UUID', texto(args.UUID));
    t.confirmado = true;
    guardaEstado(estado);
    return exito({ Comprobantes: { DatosTimbre: [datosTimbre(t)] } });
  },
  ObtieneXMLPendientes(estado, args) {
    const e = emisor(estado, args.RFCEmisor);
    serie(e, args.Serie);
    return exito({ Comprobantes: { DatosTimbre: pendientesDe(e, texto(args.Serie)).map(datosTimbre) } });
  },
  GenerarPfx(estado, args) {
    emisor(estado, args.rFCEmisor);
    return generaPfx(args);
  },
  ObtieneTimbres(estado, args) {
    const e = emisor(estado, args.RFC);
    const s = serie(e, args.Serie);
    return exito({ Creditos: s.creditos, Pendientes: pendientesDe(e, s.serie).length });
  },
  ObtieneComprobantes(estado, args) {
    const e = emisor(estado, args.RFC);
    const todos = e.timbrados.filter((t) => t.serie === texto(args.Serie));
    const desde = Math.max(0, (Number(args.filaInicial) || 1) - 1);
    const hasta = Number(args.filaFinal) || todos.length;
    const filas = todos.slice(desde, hasta).map((t) => ({ FechaTimbrado: t.fecha, Folio: t.folio, Serie: t.serie, UUID: t.uuid }));
    return { resultado: exito({ Comprobantes: { DatosComprobante: filas } }), totalRegistros: todos.length };
  },
  ValidarRFC(estado, args) {
    emisor(estado, args.RFC);
    return exito({ RFC: texto(args.RFC) });
  },
};

function atiende(nombre, args) {
  const estado = leeEstado();
  if (estado.fallas[nombre]) {
    // A SOAP fault with HTTP 500, as the real service sends for its own errors.
    throw { Fault: { faultcode: 'soap:Server', faultstring: String(estado.fallas[nombre]), statusCode: 500 } };
  }
  const cuentaValida = texto(args.usuario) === estado.cuenta.usuario && texto(args.password) === estado.cuenta.password;
  if (nombre === 'ValidarFirmaCarta') {
    const e = estado.emisores[texto(args.rFC)];
    return { ValidarFirmaCartaResult: cuentaValida && !!e && e.cartaFirmada === true };
  }
  let resultado;
  try {
    if (!cuentaValida) throw new FallaNegocio('401', 'Usuario o contraseña incorrectos');
    resultado = operaciones[nombre](estado, args);
  } catch (err) {
    if (!(err instanceof FallaNegocio)) throw err;
    resultado = falla(err.codigo, err.message, err.detalle);
  }
  if (nombre === 'ObtieneComprobantes') {
    const r = resultado.resultado ? resultado : { resultado, totalRegistros: Number(args.totalRegistros) || 0 };
    return { ObtieneComprobantesResult: r.resultado, totalRegistros: r.totalRegistros };
  }
  return { [`${nombre}Result`]: resultado };
}

const puerto = {};
for (const nombre of [...Object.keys(operaciones), 'ValidarFirmaCarta']) puerto[nombre] = (args) => atiende(nombre, args || {});

leeEstado(); // a broken state file stops the server before it listens
const servidor = http.createServer((req, res) => {
  res.statusCode = 404;
  res.end();
});
servidor.listen(opciones.port, '127.0.0.1', () => {
  const direccion = `http://127.0.0.1:${servidor.address().port}${RUTA_SERVICIO}`;
  // The description points at the address this server really has.
  const wsdl = fs
    .readFileSync(opciones.wsdl, 'utf8')
    .replace(/(<soap:address location=")[^"]*(")/, `$1${direccion}$2`);
  soap.listen(servidor, RUTA_SERVICIO, { ServicioEscritorio: { BasicHttpBinding_IServicioEscritorio: puerto } }, wsdl, () => {
    console.log(`fake-pac escuchando en ${direccion}`);
  });
});
