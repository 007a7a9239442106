#!/usr/bin/env node
// Stand-in for the PAC's desktop stamping service: a SOAP server built from
// stampclient/ServicioEscritorio.wsdl that answers from a small JSON state
// file (see README.md beside this file). It listens on loopback only.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const soap = require('soap');
const { FallaNegocio, Timbrador, horaDelCentro } = require('./timbrado');

const RUTA_SERVICIO = '/WSDesk33/ServicioEscritorio.svc';
const RUTA_CONSULTA_SAT = '/ConsultaCFDIService.svc';
const EXITO = '200';
// A document stamped before: its first stamp is answered again.
const TIMBRADO_PREVIO = '307';

function argumentos(argv) {
  const contratos = path.join(__dirname, '..', '..', 'stampclient');
  const a = {
    port: 8733,
    wsdl: path.join(contratos, 'ServicioEscritorio.wsdl'),
    wsdlSat: path.join(contratos, 'ConsultaCFDIService.wsdl'),
  };
  for (let i = 0; i < argv.length; i++) {
    const valor = argv[i + 1];
    switch (argv[i]) {
      case '--state': a.state = valor; i++; break;
      case '--port': a.port = Number(valor); i++; break;
      case '--wsdl': a.wsdl = valor; i++; break;
      case '--wsdl-sat': a.wsdlSat = valor; i++; break;
      default:
        throw new Error(`argumento desconocido: ${argv[i]}`);
    }
  }
  if (!a.state) throw new Error('uso: server.js --state ESTADO.json [--port PUERTO] [--wsdl ARCHIVO] [--wsdl-sat ARCHIVO]');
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

function respuesta(codigo, mensaje, detalle, exitosa, propios) {
  return contrato({
    Codigo: codigo,
    MensajeError: mensaje,
    MensajeErrorDetalle: detalle,
    OperacionExitosa: exitosa,
    ...(exitosa ? propios : {}),
  });
}

const exito = (propios) => respuesta(EXITO, '', '', true, propios);
const falla = (codigo, mensaje, detalle = '') => respuesta(codigo, mensaje, detalle, false, {});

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

// The stand-in's own test key and certificate (for SelloSAT) live beside the
// state file; they are made at the first start.
const timbrador = new Timbrador(path.join(path.dirname(path.resolve(opciones.state)), 'fake-pac-sat'));

// A CFDI 4.0 is stamped only after the checks a PAC makes (timbrado.js); a
// refusal takes no credit and stores nothing.
function consume(estado, args) {
  const e = emisor(estado, args.RFC);
  const s = serie(e, args.Serie);
  const cfd = texto(args.CFD);
  const revision = timbrador.lee(cfd);
  if (revision.datos.emisorRfc !== texto(args.RFC))
    throw new FallaNegocio('303', 'El emisor del comprobante no es el RFC para el que se pide el timbre',
      `Emisor: ${revision.datos.emisorRfc}; RFC: ${texto(args.RFC)}`);
  // The same issuer and seal: the same document, stamped before. Its first
  // stamp goes back, as a success so that the client takes it, and no credit
  // is taken.
  const previo = e.timbrados.find((t) => t.selloCFD === revision.sello);
  if (previo)
    return respuesta(TIMBRADO_PREVIO, 'Comprobante timbrado previamente', previo.uuid, true,
      { CodigoDeConfirmacion: '', Creditos: s.creditos, Timbre: datosTimbre(previo), XMLResultado: previo.xml });
  if (revision.datos.timbres !== '0')
    throw new FallaNegocio(TIMBRADO_PREVIO, 'El comprobante ya contiene un Timbre Fiscal Digital que este PAC no emitió');
  timbrador.revisa(revision, { revocados: Array.isArray(estado.certificadosRevocados) ? estado.certificadosRevocados : [] });
  if (!(s.creditos > 0)) throw new FallaNegocio('402', 'La serie no tiene créditos', s.serie);
  const t = timbrador.timbra(cfd, revision);
  s.creditos -= 1;
  e.timbrados.push({ serie: s.serie, folio: String(e.timbrados.length + 1), confirmado: false, cancelado: false, ...t });
  guardaEstado(estado);
  return exito({ CodigoDeConfirmacion: '', Creditos: s.creditos, Timbre: datosTimbre(t), XMLResultado: t.xml });
}

// ── Cancellation by the 2022 rules ──

// Receivers that never accept a cancellation: the general public (domestic
// and foreign).
const RECEPTORES_GENERICOS = ['XAXX010101000', 'XEXX010101000'];
const MOTIVOS = ['01', '02', '03', '04'];
const FORMA_UUID = /^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$/;
// Above this amount in pesos an invoice to a named receiver needs its acceptance.
const MONTO_SIN_ACEPTACION = '1000.00';

// A decimal text as an integer and its scale, so that amounts are compared
// exactly; null when it is not a plain decimal.
function decimal(s) {
  const m = /^(\d+)(?:\.(\d+))?$/.exec(texto(s).trim());
  return m ? { entero: BigInt(m[1] + (m[2] || '')), escala: (m[2] || '').length } : null;
}

const potencia = (n) => 10n ** BigInt(n);

// a × b > c, exactly.
function productoMayor(a, b, c) {
  return a.entero * b.entero * potencia(c.escala) > c.entero * potencia(a.escala + b.escala);
}

function mismoNumero(a, b) {
  return a.entero * potencia(b.escala) === b.entero * potencia(a.escala);
}

// The SAT's rule: an invoice (I) to a named receiver whose total in pesos is
// over 1,000.00 is cancelled only once its receiver accepts.
function necesitaAceptacion(datos) {
  if (datos.tipoDeComprobante !== 'I' || RECEPTORES_GENERICOS.includes(datos.receptorRfc)) return false;
  const total = decimal(datos.total);
  if (!total) return true;
  const enPesos = ['MXN', 'XXX', ''].includes(datos.moneda);
  const cambio = (!enPesos && decimal(datos.tipoCambio)) || decimal('1');
  return productoMayor(total, cambio, decimal(MONTO_SIN_ACEPTACION));
}

const mismoUuid = (a, b) => texto(a).toUpperCase() === texto(b).toUpperCase();

function buscaTimbrado(estado, uuid) {
  for (const [rfc, e] of Object.entries(estado.emisores))
    for (const t of e.timbrados || []) if (mismoUuid(t.uuid, uuid)) return { rfc, e, t };
  return null;
}

// Cancelled, or waiting for the receiver: a new request changes nothing.
const yaSolicitada = (t) => t.cancelado === true || (t.cancelacion && t.cancelacion.estatus === 'En proceso');

// "UUID|Motivo|FolioSustitucion", each item checked before anything is done.
function leeSolicitud(item) {
  const partes = item.split('|');
  if (partes.length !== 3 || !FORMA_UUID.test(partes[0]))
    throw new FallaNegocio('310', 'La solicitud no tiene la forma UUID|Motivo|FolioSustitucion', item);
  const [uuid, motivo, folio] = partes;
  if (!MOTIVOS.includes(motivo))
    throw new FallaNegocio('310', 'El motivo de cancelación no es 01, 02, 03 ni 04', item);
  if (motivo === '01' && !folio)
    throw new FallaNegocio('311', 'El motivo 01 requiere el folio fiscal que sustituye al comprobante', item);
  if (motivo !== '01' && folio)
    throw new FallaNegocio('311', 'El folio de sustitución solo se admite con el motivo 01', item);
  if (folio && !FORMA_UUID.test(folio))
    throw new FallaNegocio('312', 'El folio de sustitución no es un folio fiscal', item);
  return { uuid, motivo, folio };
}

// The replacement must be a document in force of the same issuer, stamped
// here, that relates the cancelled one with TipoRelacion 04.
function revisaSustitucion(e, s) {
  const t = e.timbrados.find((x) => mismoUuid(x.uuid, s.folio));
  const relaciona = t && !t.cancelado && timbrador.datosDe(t.xml).sustituidos.split(' ').some((u) => mismoUuid(u, s.uuid));
  if (!relaciona)
    throw new FallaNegocio('312', 'El folio de sustitución no es un comprobante vigente del emisor que sustituya al que se cancela',
      `UUID: ${s.uuid}; FolioSustitucion: ${s.folio}`);
}

function acuse(fecha, rfc, detalles) {
  const folios = detalles
    .map((d) => `<Folios><UUID>${escapaAtributo(d.UUID)}</UUID><EstatusUUID>${d.Codigo}</EstatusUUID></Folios>`)
    .join('');
  return `<Acuse Fecha="${fecha}" RfcEmisor="${escapaAtributo(rfc)}">${folios}</Acuse>`;
}

function cancela(estado, args) {
  const rfc = texto(args.RFCEmisor);
  const e = emisor(estado, rfc);
  const lista = args.listaUUID && args.listaUUID.string;
  const items = (Array.isArray(lista) ? lista : lista === undefined ? [] : [lista]).map(texto);
  if (items.length === 0) throw new FallaNegocio('400', 'La lista de UUID está vacía');
  timbrador.revisaPfx(texto(args.certificadoPKCS12_Base64), texto(args.passwordPKCS12), rfc);
  const solicitudes = items.map(leeSolicitud);
  for (const s of solicitudes) if (s.motivo === '01') revisaSustitucion(e, s);

  const fecha = horaDelCentro(Date.now());
  const detalles = solicitudes.map((s) => {
    const hallado = buscaTimbrado(estado, s.uuid);
    if (!hallado) return { Codigo: '205', FechaCancelacion: fecha, UUID: s.uuid };
    if (hallado.e !== e) return { Codigo: '203', FechaCancelacion: fecha, UUID: s.uuid };
    const t = hallado.t;
    if (yaSolicitada(t)) return { Codigo: '202', FechaCancelacion: t.cancelacion ? t.cancelacion.fechaSolicitud : fecha, UUID: t.uuid };
    const conAceptacion = necesitaAceptacion(timbrador.datosDe(t.xml));
    t.cancelacion = {
      motivo: s.motivo,
      folioSustitucion: s.folio,
      fechaSolicitud: fecha,
      estatus: conAceptacion ? 'En proceso' : 'Cancelado sin aceptación',
    };
    t.cancelado = !conAceptacion;
    return { Codigo: '201', FechaCancelacion: fecha, UUID: t.uuid };
  });
  guardaEstado(estado);
  return exito({ DetallesCancelacion: { DatosCancelacion: detalles }, XMLAcuse: acuse(fecha, rfc, detalles) });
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
  ConsumeCFDIRetenciones(estado, args) {
    emisor(estado, args.RFC);
    throw new FallaNegocio('301', 'El PAC simulado no timbra CFDI de retenciones');
  },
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

function atiende(nombre, args, estado) {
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

// ── The SAT's CFDI status service (ConsultaCFDIService) ──

const NO_ENCONTRADO = {
  CodigoEstatus: 'N - 602: Comprobante no encontrado.',
  EsCancelable: '',
  Estado: 'No Encontrado',
  EstatusCancelacion: '',
  ValidacionEFOS: '',
};

// The receiver's answer a test left for a request waiting for it, applied
// at the next Consulta and then removed.
function aplicaRespuesta(estado, t) {
  const respuestas = estado.respuestasReceptor || {};
  const clave = Object.keys(respuestas).find((u) => mismoUuid(u, t.uuid));
  if (clave === undefined || !t.cancelacion || t.cancelacion.estatus !== 'En proceso') return;
  const respuesta = respuestas[clave];
  delete respuestas[clave];
  if (respuesta === 'acepta' || respuesta === 'vence') {
    t.cancelacion.estatus = respuesta === 'acepta' ? 'Cancelado con aceptación' : 'Plazo vencido';
    t.cancelado = true;
  } else if (respuesta === 'rechaza') {
    t.cancelacion.estatus = 'Solicitud rechazada';
  } else {
    throw new Error(`respuestasReceptor.${clave} debe ser acepta, rechaza o vence`);
  }
  guardaEstado(estado);
}

// "?re=…&rr=…&tt=…&id=…[&fe=…]", the values escaped as a URL's query; the
// verification page's address may come before the "?".
function leeExpresion(expresion) {
  const i = expresion.indexOf('?');
  const p = new URLSearchParams(i < 0 ? expresion : expresion.slice(i + 1));
  return { re: p.get('re'), rr: p.get('rr'), tt: p.get('tt'), id: p.get('id') };
}

// estadosSat.<UUID>: what the SAT says of a document this stand-in did not
// stamp (one the import brought): { re, rr, tt, Estado, EsCancelable,
// EstatusCancelacion, ValidacionEFOS }, answered only when the issuer,
// receiver and total asked match, as the SAT does; or { falla: "texto" },
// a SOAP fault for that document alone.
function estadoDeclarado(estado, x) {
  const declarados = estado.estadosSat || {};
  const clave = x.id && Object.keys(declarados).find((u) => mismoUuid(u, x.id.trim()));
  if (clave === undefined || clave === null || clave === '') return null;
  const d = declarados[clave];
  if (d.falla !== undefined) throw { Fault: { faultcode: 'soap:Server', faultstring: String(d.falla), statusCode: 500 } };
  const tt = decimal(x.tt || '');
  const total = decimal(String(d.tt));
  if (x.re !== d.re || x.rr !== d.rr || !tt || !total || !mismoNumero(total, tt)) return NO_ENCONTRADO;
  return {
    CodigoEstatus: 'S - Comprobante obtenido satisfactoriamente.',
    EsCancelable: d.EsCancelable || '',
    Estado: d.Estado || 'Vigente',
    EstatusCancelacion: d.EstatusCancelacion || '',
    ValidacionEFOS: d.ValidacionEFOS || '200',
  };
}

function consulta(estado, args) {
  const x = leeExpresion(texto(args.expresionImpresa));
  const declarado = estadoDeclarado(estado, x);
  if (declarado) return declarado;
  const hallado = x.id && buscaTimbrado(estado, x.id.trim());
  if (!hallado || x.re === null || x.rr === null || x.tt === null) return NO_ENCONTRADO;
  const datos = timbrador.datosDe(hallado.t.xml);
  const total = decimal(datos.total);
  const tt = decimal(x.tt);
  if (x.re !== hallado.rfc || x.rr !== datos.receptorRfc || !total || !tt || !mismoNumero(total, tt)) return NO_ENCONTRADO;
  const t = hallado.t;
  aplicaRespuesta(estado, t);
  return {
    CodigoEstatus: 'S - Comprobante obtenido satisfactoriamente.',
    EsCancelable: necesitaAceptacion(datos) ? 'Cancelable con aceptación' : 'Cancelable sin aceptación',
    Estado: t.cancelado ? 'Cancelado' : 'Vigente',
    EstatusCancelacion: t.cancelacion ? t.cancelacion.estatus : '',
    ValidacionEFOS: '200',
  };
}

const DESPUES = ['responder', 'cortar', 'truncar', 'callar'];

// fallas.<operation>: a text answers a SOAP fault with it and does nothing
// else; an object does the operation and then, after demoraMs, answers
// ("responder", the default), closes the connection before any byte of the
// answer ("cortar"), sends the answer's headers and half its body and then
// closes it ("truncar"), or never answers ("callar"); for the next `veces`
// calls (all, when absent).
// hace(estado) gives the answer of the operation itself.
function llamada(nombre, hace, req, res) {
  const estado = leeEstado();
  // Every call counted, so that a test sees what a client asked and how often.
  estado.llamadas = estado.llamadas || {};
  estado.llamadas[nombre] = (estado.llamadas[nombre] || 0) + 1;
  guardaEstado(estado);
  const ajuste = estado.fallas[nombre];
  if (ajuste && typeof ajuste !== 'object') {
    // A SOAP fault with HTTP 500, as the real service sends for its own errors.
    throw { Fault: { faultcode: 'soap:Server', faultstring: String(ajuste), statusCode: 500 } };
  }
  let plan = null;
  if (ajuste) {
    const luego = ajuste.luego === undefined ? 'responder' : ajuste.luego;
    if (!DESPUES.includes(luego)) throw new Error(`fallas.${nombre}.luego debe ser ${DESPUES.join(', ')}`);
    const veces = ajuste.veces === undefined ? Infinity : Number(ajuste.veces);
    if (veces !== Infinity) {
      if (veces > 1) ajuste.veces = veces - 1;
      else delete estado.fallas[nombre];
      guardaEstado(estado);
    }
    if (veces >= 1) plan = { luego, demoraMs: Math.max(0, Number(ajuste.demoraMs) || 0) };
  }
  const resultado = hace(estado);
  if (!plan) return resultado;
  if (plan.luego === 'truncar') {
    // The answer is gathered as the SOAP layer writes it, then half of it goes.
    const partes = [];
    const escribe = res.write.bind(res);
    res.write = (parte) => partes.push(Buffer.from(parte)) > 0;
    res.end = (parte) => {
      if (parte !== undefined) partes.push(Buffer.from(parte));
      const cuerpo = Buffer.concat(partes);
      res.setHeader('Content-Length', cuerpo.length);
      escribe(cuerpo.subarray(0, cuerpo.length >> 1), () => req.socket.destroy());
    };
  }
  return new Promise((resuelve) => {
    setTimeout(() => {
      if (plan.luego === 'cortar') req.socket.destroy();
      else if (plan.luego !== 'callar') resuelve(resultado);
      // "callar": the promise never settles; the connection lasts until the client gives up.
    }, plan.demoraMs);
  });
}

const puerto = {};
for (const nombre of [...Object.keys(operaciones), 'ValidarFirmaCarta'])
  puerto[nombre] = (args, _callback, _cabeceras, req, res) =>
    llamada(nombre, (estado) => atiende(nombre, args || {}, estado), req, res);

// The SAT's members carry the namespace prefix of its data contract.
const acuseSat = (a) => Object.fromEntries(Object.entries(a).map(([k, v]) => [`sat:${k}`, v]));
const puertoSat = {
  Consulta: (args, _callback, _cabeceras, req, res) =>
    llamada('Consulta', (estado) => ({ ConsultaResult: acuseSat(consulta(estado, args || {})) }), req, res),
};

leeEstado(); // a broken state file stops the server before it listens
const servidor = http.createServer((req, res) => {
  res.statusCode = 404;
  res.end();
});
servidor.listen(opciones.port, '127.0.0.1', () => {
  const base = `http://127.0.0.1:${servidor.address().port}`;
  const direccion = `${base}${RUTA_SERVICIO}`;
  const direccionSat = `${base}${RUTA_CONSULTA_SAT}`;
  // The SAT's status service, on the same port.
  const wsdlSat = fs
    .readFileSync(opciones.wsdlSat, 'utf8')
    .replace(/(<soap:address location=")[^"]*(")/, `$1${direccionSat}$2`);
  // Both addresses are printed once both services are ready.
  let pendientes = 2;
  const listo = () => {
    if (--pendientes > 0) return;
    console.log(`fake-pac escuchando en ${direccion}`);
    console.log(`consulta SAT escuchando en ${direccionSat}`);
  };
  soap.listen(servidor, RUTA_CONSULTA_SAT, { ConsultaCFDIService: { BasicHttpBinding_IConsultaCFDIService: puertoSat } }, wsdlSat, listo);
  // The description points at the address this server really has.
  const wsdl = fs
    .readFileSync(opciones.wsdl, 'utf8')
    .replace(/(<soap:address location=")[^"]*(")/, `$1${direccion}$2`);
  const soapServidor = soap.listen(servidor, RUTA_SERVICIO, { ServicioEscritorio: { BasicHttpBinding_IServicioEscritorio: puerto } }, wsdl, listo);
  // The CFD's text as sent, blanks around it included: the stamped document
  // is its own bytes.
  soapServidor.wsdl.options.preserveWhitespace = true;
});
