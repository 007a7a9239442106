#pragma once
#include <QString>
#include <QtGlobal>

// Named texts of the common services: messages, captions, picture and
// resource names, folder and file names, colour keys, permission codes and
// the resource package's method names. Windows and services refer to them by
// name only; every value lives here.
namespace Constantes {

// ── Message box kinds (accepted by muestraMensaje, which shows them all alike) ──
inline constexpr quint8 MSG_WARNING = 1;
inline constexpr quint8 MSG_ERROR = 2;
inline constexpr quint8 MSG_INFORMATION = 3;

// ── Form validation: header, line break and field messages ──
// A validation box reads MENSAJE_ERROR, then the messages joined by SALTO.
inline const QString MENSAJE_ERROR = QStringLiteral("Por favor, corrija lo siguiente:\n");
inline const QString SALTO = QStringLiteral("\n");
// Placeholder inside CAMPO_REQUERIDO / CAMPO_NO_VALIDO, replaced by the field's prompt.
inline const QString CAMPO = QStringLiteral("[campo]");
inline const QString CAMPO_REQUERIDO = QStringLiteral("El campo \"[campo]\" es obligatorio.");
inline const QString CAMPO_NO_VALIDO = QStringLiteral("El campo \"[campo]\" no es válido.");

// ── Placeholders replaced by session values ──
inline const QString MARCA_SUST = QStringLiteral("[marca]");     // brand name
inline const QString NUMERO_PAC = QStringLiteral("[numeroPAC]"); // PAC authorisation number
// Title of the wizard's pages; MARCA_SUST is replaced by the brand name.
inline const QString MENSAJE_BIENVENIDA = QStringLiteral("Bienvenido a [marca]");

// ── Error messages: login, recovery and company registry ──
inline const QString ERR_SELECCION_EMPRESA = QStringLiteral("Seleccione una empresa de la lista.");
inline const QString ERR_SELECCION_CORREO_ELECTRONICO = QStringLiteral("Escriba su correo electrónico.");
inline const QString ERR_BASE_DATOS_USUARIO = QStringLiteral(
    "No se encontró la base de datos de la empresa seleccionada. La empresa se retirará de la lista.");
inline const QString ERR_EMPRESA_NO_VALIDA = QStringLiteral(
    "La empresa seleccionada no está registrada en su base de datos. La empresa se retirará de la lista.");
inline const QString ERR_USUARIO_CONTRASEÑA_INCORRECTA = QStringLiteral("El usuario o la contraseña son incorrectos.");
inline const QString ERR_USUARIO_ACCESO_EMPRESA = QStringLiteral(
    "El usuario no tiene acceso a la empresa seleccionada.");
// Shown on the login page while a further attempt after repeated failures waits.
inline const QString MSG_ESPERA_INGRESO = QStringLiteral(
    "Demasiados intentos fallidos con este correo. Espere %1 para intentar de nuevo.");
// Logged (never the password) for every failed login.
inline const QString LOG_INGRESO_FALLIDO = QStringLiteral("Ingreso fallido del correo %1 en la empresa %2");
inline const QString ERR_CLAVE_RECUPERACION = QStringLiteral("Clave de recuperación no válida");
// Deleting a company asks for the user's own password again.
inline const QString MSG_CONTRASENA_ELIMINAR = QStringLiteral("Escriba su contraseña para eliminar la empresa.");
inline const QString ERR_ELIMINAR_CONTRASENA = QStringLiteral(
    "La contraseña no es correcta. La empresa no se eliminó.");
inline const QString ERR_CONTRASENA_VACIA = QStringLiteral("Escriba la nueva contraseña.");
inline const QString ERR_EXISTE_NEGOCIO = QStringLiteral("No existe la base de datos de la empresa.");
// Followed by the reason company creation gave.
inline const QString ERR_CREAR_EMPRESA = QStringLiteral("No se pudo crear la empresa: ");
inline const QString ERR_EXISTE_NEGOCIO_MYSQL = QStringLiteral(
    "No fue posible conectarse al servidor MySQL con los datos proporcionados.");

// ── Error messages: profile, e-mail and passwords ──
inline const QString ERR_MAIL_REQUERIDO = QStringLiteral("El correo electrónico es obligatorio.");
inline const QString ERR_MAIL_NO_VALIDO = QStringLiteral("El correo electrónico no es válido.");
inline const QString ERR_CONTRASENA = QStringLiteral("Las contraseñas no coinciden.");
inline const QString ERR_CONTRASENA_NUEVA = QStringLiteral(
    "La nueva contraseña debe ser diferente de la contraseña anterior.");
inline const QString ERR_CONTRASEÑA_INCORRECTA = QStringLiteral("La contraseña anterior es incorrecta.");
// The profile: a chosen picture that cannot be read, and a save that did not go through.
inline const QString ERR_IMAGEN_PERFIL = QStringLiteral("El archivo elegido no es una imagen que se pueda leer.");
inline const QString ERR_GUARDAR_PERFIL = QStringLiteral(
    "No se pudo guardar la información del perfil. Intente de nuevo.");

// ── Error messages: seal certificate (CSD) ──
inline const QString ERR_CERT_LLAVE_PRIVADA = QStringLiteral(
    "La contraseña no corresponde a la llave privada o el archivo de llave no es válido.");
inline const QString ERR_CERT_RELACION = QStringLiteral("El certificado no corresponde a la llave privada.");
inline const QString ERR_CSD_DIFERENTE_RFC = QStringLiteral(
    "El RFC del certificado no corresponde al RFC de la empresa.");
inline const QString ERR_LLAVE_PRIVADA_REQUERIDO = QStringLiteral("Seleccione el archivo de la llave privada (.key).");
inline const QString ERR_PASS_CERTIFICADO_REQUERIDO = QStringLiteral("Escriba la contraseña de la llave privada.");
// Warning when the chosen certificate is not a seal certificate.
inline const QString ERR_CERT_NO_CSD = QStringLiteral(
    "El certificado seleccionado no es un Certificado de Sello Digital (CSD). "
    "Verifique que no sea el certificado de su e.firma.");
// %1: the certificate file.
inline const QString ERR_CERT_ILEGIBLE = QStringLiteral("El archivo %1 no es un certificado que se pueda leer.");
// %1: the certificate's 2.5.4.45 attribute as read.
inline const QString ERR_CERT_RFC = QStringLiteral("El certificado no contiene un RFC válido (\"%1\").");
// %1: the certificate's last day of validity.
inline const QString ERR_CERT_VENCIDO = QStringLiteral(
    "El certificado venció el %1: el SAT no acepta comprobantes sellados con él.");

// ── Setting a company up without a window (tabulo-empresa) ──
// %1: the field's prompt, %2: the most bytes its column holds.
inline const QString ERR_CAMPO_LARGO = QStringLiteral("El campo \"%1\" es demasiado largo (admite %2 bytes).");
// %1: the SAT key given, %2: the RFC.
inline const QString ERR_REGIMEN_CLAVE = QStringLiteral(
    "El régimen fiscal \"%1\" no está en el catálogo del SAT vigente para el RFC %2.");
// %1: the postal code given.
inline const QString ERR_CODIGO_POSTAL_CATALOGO = QStringLiteral(
    "El código postal \"%1\" no está en el catálogo del SAT.");
// %1: the RFC.
inline const QString ERR_EMPRESA_REGISTRADA = QStringLiteral(
    "Ya existe la empresa %1 en el registro de empresas de este equipo.");
inline const QString ERR_EMPRESA_NO_REGISTRADA = QStringLiteral(
    "La empresa %1 no está en el registro de empresas de este equipo.");
// %1: the catalogue file.
inline const QString ERR_CATALOGO_SAT = QStringLiteral("No se pudo abrir el catálogo del SAT %1.");
// A password given as an option: it would show in the process list and the shell's history.
inline const QString ERR_PASSWORD_EN_LINEA = QStringLiteral(
    "Las contraseñas no se aceptan en la línea de órdenes: la del usuario se lee de TABULO_PASSWORD o de la "
    "primera línea de la entrada estándar, la de la llave privada de TABULO_LLAVE_PASSWORD.");

// ── Error messages: company, régimen, branches, series, users ──
inline const QString ERR_NOMBRE_NEGOCIO_VACIO = QStringLiteral("Escriba el nombre del negocio.");
inline const QString ERR_REGIMEN = QStringLiteral("Seleccione un régimen fiscal.");
inline const QString ERR_SELECCIONA_SUCURSAL = QStringLiteral("Seleccione la sucursal que desea editar.");
inline const QString ERR_NOMBRE_SUCURSAL_VACIO = QStringLiteral("Escriba el nombre de la sucursal.");
inline const QString ERR_SUCURSAL_YA_EXISTENTE = QStringLiteral("Ya existe una sucursal con ese nombre.");
inline const QString ERR_SERIES_REGISTRADAS = QStringLiteral(
    "No fue posible obtener las series registradas ante el PAC para este RFC.");
inline const QString ERR_ELEGIR_SUCURSAL = QStringLiteral("Seleccione una sucursal.");
inline const QString ERR_ELEGIR_SERIE = QStringLiteral("Seleccione una serie (\"Actualizar\" las trae del servicio).");
inline const QString ERR_ELEGIR_TIPO = QStringLiteral("Seleccione el tipo de comprobante.");
inline const QString ERR_ELEGIR_FOLIO_INICIAL = QStringLiteral("Escriba el folio inicial.");
inline const QString ERR_SERIE_EXISTENTE = QStringLiteral("La serie ya está registrada en esta sucursal.");
// Followed by the e-mail as typed.
inline const QString ERR_USUARIO_EXISTENTE = QStringLiteral("Ya existe un usuario con el correo electrónico ");
inline const QString ERR_EDICION_PERMISOS = QStringLiteral("No puede modificar sus propios permisos.");
inline const QString ERROR_PERMISOS = QStringLiteral(
    "No cuenta con los permisos necesarios para realizar esta acción.");

// ── Clients and products modules: field prompts and messages ──
inline const QString CAMPO_CLIENTE_RFC = QStringLiteral("RFC");
inline const QString CAMPO_CLIENTE_NOMBRE = QStringLiteral("Nombre o razón social");
inline const QString CAMPO_CLIENTE_REGIMEN = QStringLiteral("Régimen fiscal");
inline const QString CAMPO_CLIENTE_CODIGO_POSTAL = QStringLiteral("Código postal fiscal");
inline const QString CAMPO_CLIENTE_USO = QStringLiteral("Uso de CFDI");
inline const QString CAMPO_CLIENTE_CORREOS = QStringLiteral("Correos electrónicos");
inline const QString CAMPO_PRODUCTO_DESCRIPCION = QStringLiteral("Descripción");
inline const QString CAMPO_PRODUCTO_IDENTIFICACION = QStringLiteral("No. de identificación");
inline const QString CAMPO_PRODUCTO_CLAVE = QStringLiteral("Clave de producto o servicio");
inline const QString CAMPO_PRODUCTO_UNIDAD_CLAVE = QStringLiteral("Clave de unidad");
inline const QString CAMPO_PRODUCTO_UNIDAD = QStringLiteral("Unidad");
inline const QString CAMPO_PRODUCTO_VALOR = QStringLiteral("Valor unitario");
inline const QString CAMPO_PRODUCTO_OBJETO = QStringLiteral("Objeto de impuesto");
inline const QString CAMPO_PRODUCTO_IMPUESTOS = QStringLiteral("Impuestos");
// %1: the field's prompt.
inline const QString ERR_CAMPO_BARRA = QStringLiteral("El campo \"%1\" no puede llevar el carácter \"|\".");
// %1: the RFC as typed.
inline const QString ERR_RFC_FORMA = QStringLiteral(
    "El RFC \"%1\" no tiene la forma del SAT: 3 letras (persona moral) o 4 (persona física), la fecha AAMMDD "
    "y 3 caracteres de homoclave.");
// %1: the RFC, %2: the check digit it should end with.
inline const QString ERR_RFC_DIGITO = QStringLiteral(
    "El RFC \"%1\" no es válido: su dígito verificador (el último carácter) debería ser %2.");
inline const QString ERR_CLIENTE_RFC_REPETIDO = QStringLiteral("Ya existe un cliente con el RFC %1.");
inline const QString ERR_CLIENTE_RFC_DOCUMENTOS = QStringLiteral(
    "No se puede cambiar el RFC de un cliente con comprobantes: se emitieron a %1.");
// %1: the use's key, %2: the RFC, %3: the régimen's key.
inline const QString ERR_CLIENTE_USO = QStringLiteral(
    "El uso de CFDI \"%1\" no está vigente en el catálogo del SAT o no aplica al RFC %2 con el régimen %3.");
inline const QString ERR_CLIENTE_CORREO = QStringLiteral("El correo electrónico \"%1\" no es válido.");
inline const QString ERR_CLIENTE_NO_EXISTE = QStringLiteral("El cliente ya no está en la empresa.");
// %1: how many documents ("3 comprobantes").
inline const QString ERR_CLIENTE_CON_DOCUMENTOS = QStringLiteral(
    "El cliente tiene %1 y no se puede eliminar; puede desactivarlo.");
inline const QString ERR_CLIENTE_GUARDAR = QStringLiteral("No se pudo guardar el cliente: %1");
inline const QString MSG_CLIENTE_GUARDADO = QStringLiteral("Cliente guardado.");
inline const QString MSG_CLIENTE_ELIMINADO = QStringLiteral("Cliente eliminado.");
inline const QString CONFIRMA_ELIMINAR_CLIENTE = QStringLiteral(
    "¿Eliminar al cliente %1? No tiene comprobantes; esto no se puede deshacer.");
inline const QString ERR_PRODUCTO_CLAVE = QStringLiteral(
    "La clave de producto o servicio del SAT (c_ClaveProdServ) son 8 dígitos, por ejemplo 43232408.");
inline const QString ERR_PRODUCTO_UNIDAD = QStringLiteral(
    "La clave de unidad \"%1\" no está vigente en el catálogo del SAT (c_ClaveUnidad).");
inline const QString ERR_PRODUCTO_VALOR = QStringLiteral(
    "Escriba el valor unitario como un número mayor que cero, con punto y hasta 6 decimales, por ejemplo 1250.50.");
// %1: the largest amount the column holds.
inline const QString ERR_PRODUCTO_VALOR_MAXIMO = QStringLiteral(
    "El valor unitario no puede pasar de %1: es lo más que guarda la base de datos de la empresa.");
inline const QString ERR_PRODUCTO_OBJETO = QStringLiteral(
    "El objeto de impuesto \"%1\" no está vigente en el catálogo del SAT (c_ObjetoImp).");
inline const QString ERR_PRODUCTO_SIN_IMPUESTOS = QStringLiteral(
    "Con objeto de impuesto 02 (sí objeto de impuesto) el producto lleva al menos un impuesto.");
// %1: the tax object's key.
inline const QString ERR_PRODUCTO_CON_IMPUESTOS = QStringLiteral(
    "Con objeto de impuesto %1 el producto no lleva impuestos.");
inline const QString ERR_PRODUCTO_IVA_OBJETO = QStringLiteral(
    "Con objeto de impuesto %1 el producto no lleva IVA trasladado.");
// %1: the rate as typed, %2: the tax ("IVA trasladado").
inline const QString ERR_PRODUCTO_TASA = QStringLiteral("La tasa \"%1\" no es válida para %2.");
inline const QString ERR_PRODUCTO_REPETIDO = QStringLiteral("Ya existe un producto con la descripción \"%1\".");
inline const QString ERR_PRODUCTO_NO_EXISTE = QStringLiteral("El producto ya no está en la empresa.");
inline const QString ERR_PRODUCTO_GUARDAR = QStringLiteral("No se pudo guardar el producto: %1");
inline const QString MSG_PRODUCTO_GUARDADO = QStringLiteral("Producto guardado.");
// %1, %2: first and last row shown; %3: "más" when another page follows.
inline const QString TEXTO_PAGINA = QStringLiteral("Resultados %1 a %2");
inline const QString TEXTO_SIN_RESULTADOS = QStringLiteral("Sin resultados");
inline const QString TEXTO_ACTIVO = QStringLiteral("Activo");
inline const QString TEXTO_INACTIVO = QStringLiteral("Inactivo");
inline const QString TEXTO_DESACTIVAR = QStringLiteral("Desactivar");
inline const QString TEXTO_ACTIVAR = QStringLiteral("Activar");

// ── Error messages: backup restore ──
inline const QString ERR_RESPALDO_EXISTE = QStringLiteral("Ya existe una base de datos con este RFC");
inline const QString ERR_RESPALDO_NO_VALIDO = QStringLiteral(
    "El archivo no es un respaldo válido: no contiene la carpeta de una empresa con un RFC válido.");
inline const QString ERR_RESPALDO_ABRIR = QStringLiteral("No se pudo abrir el archivo del respaldo.");
inline const QString ERR_RESPALDO_CONTRASENA = QStringLiteral(
    "El respaldo está protegido con otra contraseña; no se puede abrir.");
// %1: the entry's name in the archive.
inline const QString ERR_RESPALDO_DANADO = QStringLiteral("El respaldo está dañado: no se pudo leer \"%1\".");
// %1: the database's file name.
inline const QString ERR_RESPALDO_SIN_BASE = QStringLiteral(
    "El respaldo no contiene la base de datos de la empresa (%1).");
inline const QString ERR_RESPALDO_FORMATO = QStringLiteral(
    "El respaldo contiene una base de datos que este programa no puede abrir "
    "(formato de otra versión o archivo dañado).");
// %1: megabytes needed, %2: megabytes free.
inline const QString ERR_RESPALDO_ESPACIO = QStringLiteral(
    "No hay espacio suficiente en el disco para restaurar el respaldo: se necesitan %1 MB y hay %2 MB libres.");
// %1: entries in the archive, %2: the most accepted.
inline const QString ERR_RESPALDO_ENTRADAS = QStringLiteral(
    "El respaldo tiene demasiadas entradas (%1; el máximo es %2).");
// %1: the folder.
inline const QString ERR_RESPALDO_CARPETA = QStringLiteral(
    "Ya existe la carpeta %1; el respaldo no se restaura sobre ella.");
// %1: the file or folder.
inline const QString ERR_RESPALDO_ESCRITURA = QStringLiteral("No se pudo escribir %1 al restaurar el respaldo.");

// ── Backups: writing them, the backup module's restore, the automatic backup ──
inline const QString FILTRO_RESPALDO = QStringLiteral("Respaldo (*.tolvak33)");
inline const QString TITULO_RESPALDO_CARPETA = QStringLiteral("Carpeta donde guardar el respaldo");
inline const QString TITULO_RESPALDO_RESTAURAR = QStringLiteral("Restaurar un respaldo");
// What a backup is doing, under its progress bar.
inline const QString FASE_RESPALDO_COPIA = QStringLiteral("Copiando la base de datos…");
inline const QString FASE_RESPALDO_COMPRUEBA = QStringLiteral("Comprobando la copia…");
inline const QString FASE_RESPALDO_ARCHIVO = QStringLiteral("Escribiendo el respaldo…");
inline const QString FASE_RESPALDO_RESTAURA = QStringLiteral("Restaurando el respaldo…");
inline const QString FASE_RESPALDO_LISTO = QStringLiteral("Terminado.");
// The automatic backup's progress on "Cerrar Sesión". %1: percent.
inline const QString TEXTO_RESPALDO_AVANCE = QStringLiteral("Respaldo %1 %");
// %1: when ("al cerrar sesión"…), %2: the folder, %3: how many are kept.
inline const QString TEXTO_RESPALDO_AUTOMATICO = QStringLiteral(
    "Respaldo automático: %1, en %2; se conservan los %3 más recientes de cada empresa.");
inline const QString TEXTO_RESPALDO_SALIDA = QStringLiteral("al cerrar sesión");
inline const QString TEXTO_RESPALDO_DIARIO = QStringLiteral("una vez al día, al cerrar sesión");
inline const QString TEXTO_RESPALDO_NUNCA = QStringLiteral("Respaldo automático: desactivado.");
// %1: the archive.
inline const QString MSG_RESPALDO_CREADO = QStringLiteral("Respaldo creado:\n%1");
// %1: the RFC of the open company.
inline const QString MSG_RESPALDO_SUSTITUYE = QStringLiteral(
    "El respaldo es de la empresa abierta (%1). Sus datos actuales se sustituirán por los del respaldo; se "
    "conservan aparte, sin borrarse, y después deberá ingresar de nuevo.\n¿Desea restaurar el respaldo?");
// %1: the RFC, %2: the folder where the former data is kept.
inline const QString MSG_RESPALDO_SUSTITUIDO = QStringLiteral(
    "La empresa %1 se restauró del respaldo. Sus datos anteriores se conservan en %2.\nIngrese de nuevo.");
// %1: the RFC.
inline const QString MSG_RESPALDO_REGISTRADO = QStringLiteral(
    "La empresa %1 se restauró del respaldo y quedó registrada en este equipo; puede ingresar a ella desde la "
    "lista de empresas.");
inline const QString ERR_RESPALDO_SIN_SESION = QStringLiteral("No hay una empresa abierta.");
// %1: the RFC.
inline const QString ERR_RESPALDO_RFC = QStringLiteral("El RFC de la empresa no es válido: %1");
// %1: the folder.
inline const QString ERR_RESPALDO_DESTINO = QStringLiteral(
    "No se puede guardar el respaldo en %1: no es una carpeta o no se pudo crear.");
// %1: the database file.
inline const QString ERR_RESPALDO_BASE = QStringLiteral("No se encontró la base de datos de la empresa en %1.");
// %1: a working folder.
inline const QString ERR_RESPALDO_TEMPORAL = QStringLiteral("No se pudo crear la carpeta de trabajo %1.");
// %1: the engine's own text.
inline const QString ERR_RESPALDO_MOTOR = QStringLiteral(
    "El motor de la base de datos no pudo copiar la base de datos de la empresa: %1");
inline const QString ERR_RESPALDO_COPIA = QStringLiteral(
    "La copia de la base de datos no se pudo abrir; el respaldo no se escribió.");
// %1: the archive, %2: the reason.
inline const QString ERR_RESPALDO_ARCHIVO = QStringLiteral("No se pudo escribir el respaldo %1: %2");
// %1: the file, %2: the reason.
inline const QString ERR_RESPALDO_LEER = QStringLiteral("No se pudo leer %1 de la carpeta de la empresa: %2");
// %1: entries the archive would need, %2: the most a restore accepts.
inline const QString ERR_RESPALDO_DEMASIADOS = QStringLiteral(
    "La carpeta de la empresa tiene demasiados archivos para un respaldo (%1; el máximo es %2).");
// %1: the archive's RFC, %2: the open company's.
inline const QString ERR_RESPALDO_OTRA_EMPRESA = QStringLiteral(
    "El respaldo es de la empresa %1, que ya está registrada en este equipo. Aquí sólo se restaura la empresa "
    "abierta (%2) o una empresa que no esté registrada; para restaurar %1, ingrese a ella.");
// %1: the RFC.
inline const QString ERR_RESPALDO_LUGAR = QStringLiteral(
    "La base de datos de la empresa %1 no está en la carpeta db/%1 del programa; no se puede sustituir desde aquí.");
inline const QString ERR_RESPALDO_EN_USO = QStringLiteral(
    "La base de datos de la empresa está en uso por otra conexión; ciérrela e intente de nuevo.");
// %1: the company folder.
inline const QString ERR_RESPALDO_SUSTITUIR = QStringLiteral(
    "No se pudo poner el respaldo en lugar de la carpeta %1; la empresa quedó como estaba.");
// %1: the archive written, %2: the ones left.
inline const QString ERR_RESPALDO_DEPURAR = QStringLiteral(
    "El respaldo se escribió en %1, pero no se pudieron borrar respaldos anteriores: %2");
// %1: the RFC, %2: the reason.
inline const QString ERR_RESPALDO_AUTOMATICO = QStringLiteral(
    "El respaldo automático de la empresa %1 no se completó: %2\nLa sesión se cierra de todos modos.");
// Host notification (TxVentanaPrincipal) of a module: the session's company
// changed under it; the user must log in again.
inline const QString AVISO_INGRESAR_DE_NUEVO = QStringLiteral("03");

// ── Error messages: XML import ──
// A registered company takes documents only for one of its users. %1: the
// company's RFC, %2: one of the causes below.
inline const QString ERR_IMPORTA_RECHAZO = QStringLiteral("no se guardó nada en la empresa %1: %2");
inline const QString ERR_IMPORTA_SIN_ACCESO = QStringLiteral(
    "el correo y la contraseña no son los de uno de sus usuarios con acceso a ella");
inline const QString ERR_IMPORTA_NO_ESTA_EN_SU_BASE = QStringLiteral(
    "no está en su propia base de datos; no se puede comprobar que el correo y la contraseña sean los de uno de sus "
    "usuarios");
// %1: the database's error.
inline const QString ERR_IMPORTA_SIN_COMPROBAR = QStringLiteral(
    "no se pudo comprobar que el correo y la contraseña sean los de uno de sus usuarios (%1)");
// A new issuer's company is not made. %1: its RFC, %2: why.
inline const QString ERR_IMPORTA_SIN_CREAR = QStringLiteral("no se creó la empresa %1: %2");
// Summary line. %1: RFC, %2: files refused, %3: the cause.
inline const QString IMPORTA_RECHAZADOS = QStringLiteral("Rechazados por la empresa %1: %2 (%3)");

// ── CFDI 4.0 issuing: why an invoice is refused ──
// Each reason follows the name of the field it refers to, as the SAT names it
// ("Receptor, UsoCFDI: el uso D01 no aplica…"). %n: the values named in each.
inline const QString ERR_CFDI_CAMPO = QStringLiteral("%1: %2");
inline const QString ERR_CFDI_REQUERIDO = QStringLiteral("falta; es obligatorio.");
inline const QString ERR_CFDI_TEXTO_LARGO = QStringLiteral("tiene %1 caracteres y el SAT admite hasta %2.");
inline const QString ERR_CFDI_TEXTO_BARRA = QStringLiteral("no puede contener el carácter «|».");
inline const QString ERR_CFDI_TIPO_COMPROBANTE = QStringLiteral(
    "«%1» no se emite aquí: solo comprobantes de ingreso (I) o de egreso (E).");
inline const QString ERR_CFDI_CATALOGO = QStringLiteral("la clave «%1» no está en el catálogo %2 del SAT.");
inline const QString ERR_CFDI_CATALOGO_VIGENCIA = QStringLiteral(
    "la clave «%1» del catálogo %2 del SAT no está vigente el %3.");
inline const QString ERR_CFDI_CODIGO_POSTAL = QStringLiteral(
    "el código postal «%1» no está en el catálogo c_CodigoPostal del SAT.");
inline const QString ERR_CFDI_CLAVE_PROD_SERV = QStringLiteral(
    "«%1» no es una clave de producto o servicio del SAT: son ocho dígitos.");
inline const QString ERR_CFDI_RFC = QStringLiteral(
    "«%1» no es un RFC válido: 12 caracteres para una persona moral, 13 para una persona física.");
inline const QString ERR_CFDI_RFC_GENERICO_EMISOR = QStringLiteral("el RFC genérico %1 no puede emitir comprobantes.");
inline const QString ERR_CFDI_REGIMEN_FISICA = QStringLiteral(
    "el régimen fiscal %1 no aplica a personas físicas (RFC de 13 caracteres).");
inline const QString ERR_CFDI_REGIMEN_MORAL = QStringLiteral(
    "el régimen fiscal %1 no aplica a personas morales (RFC de 12 caracteres).");
inline const QString ERR_CFDI_USO_FISICA = QStringLiteral(
    "el uso %1 no aplica a personas físicas (RFC de 13 caracteres).");
inline const QString ERR_CFDI_USO_MORAL = QStringLiteral(
    "el uso %1 no aplica a personas morales (RFC de 12 caracteres).");
inline const QString ERR_CFDI_USO_REGIMEN = QStringLiteral(
    "el uso %1 no se permite con el régimen fiscal %2 del receptor.");
inline const QString ERR_CFDI_GENERICO_REGIMEN = QStringLiteral(
    "con el RFC genérico %1 el régimen fiscal del receptor es 616 (Sin obligaciones fiscales).");
inline const QString ERR_CFDI_GENERICO_USO = QStringLiteral(
    "con el RFC genérico %1 el uso del CFDI es S01 (Sin efectos fiscales).");
inline const QString ERR_CFDI_GENERICO_DOMICILIO = QStringLiteral(
    "con el RFC genérico %1 el domicilio fiscal del receptor es el lugar de expedición (%2).");
inline const QString ERR_CFDI_GLOBAL_REQUERIDA = QStringLiteral(
    "una factura al público en general (RFC XAXX010101000, nombre «PUBLICO EN GENERAL») lleva la información "
    "global: periodicidad, meses y año.");
inline const QString ERR_CFDI_GLOBAL_SIN_PUBLICO = QStringLiteral(
    "la información global solo va en una factura al público en general: RFC XAXX010101000 y nombre "
    "«PUBLICO EN GENERAL».");
inline const QString ERR_CFDI_GLOBAL_MESES = QStringLiteral("con la periodicidad %1 los meses van de %2 a %3.");
inline const QString ERR_CFDI_GLOBAL_ANIO = QStringLiteral(
    "el año %1 no es el de la fecha del comprobante (%2) ni el anterior.");
inline const QString ERR_CFDI_EXTRANJERO = QStringLiteral("un receptor extranjero (RFC XEXX010101000) lo requiere.");
inline const QString ERR_CFDI_SOLO_EXTRANJERO = QStringLiteral(
    "solo se registra para un receptor extranjero (RFC XEXX010101000).");
inline const QString ERR_CFDI_RESIDENCIA_MEX = QStringLiteral(
    "un receptor extranjero no tiene su residencia fiscal en México (MEX).");
inline const QString ERR_CFDI_CORREO = QStringLiteral("«%1» no es un correo electrónico válido.");
inline const QString ERR_CFDI_PPD_FORMA = QStringLiteral(
    "con el método de pago PPD (pago en parcialidades o diferido) la forma de pago es 99 (Por definir), no %1.");
inline const QString ERR_CFDI_TIPO_CAMBIO_MXN = QStringLiteral(
    "en pesos mexicanos (MXN) el tipo de cambio es 1 o se omite.");
inline const QString ERR_CFDI_TIPO_CAMBIO_XXX = QStringLiteral("sin moneda (XXX) no se registra tipo de cambio.");
inline const QString ERR_CFDI_TIPO_CAMBIO_REQUERIDO = QStringLiteral(
    "la moneda %1 requiere el tipo de cambio, mayor que cero.");
inline const QString ERR_CFDI_XXX_TOTAL = QStringLiteral("sin moneda (XXX) el total del comprobante es cero, no %1.");
inline const QString ERR_CFDI_SIN_CONCEPTOS = QStringLiteral("el comprobante lleva al menos un concepto.");
inline const QString ERR_CFDI_MAYOR_CERO = QStringLiteral("debe ser mayor que cero; es %1.");
inline const QString ERR_CFDI_NEGATIVO = QStringLiteral("no puede ser negativo; es %1.");
inline const QString ERR_CFDI_DESCUENTO = QStringLiteral(
    "el descuento (%1) no puede ser negativo ni mayor que el importe del concepto (%2).");
inline const QString ERR_CFDI_OBJETO_SIN_IMPUESTOS = QStringLiteral(
    "con ObjetoImp 02 (sí objeto de impuesto) el concepto lleva sus impuestos trasladados o retenidos.");
inline const QString ERR_CFDI_OBJETO_CON_IMPUESTOS = QStringLiteral("con ObjetoImp %1 el concepto no lleva impuestos.");
inline const QString ERR_CFDI_OBJETO_CON_IVA = QStringLiteral("con ObjetoImp %1 el concepto no traslada IVA.");
inline const QString ERR_CFDI_IMPUESTO_TRASLADO = QStringLiteral("el impuesto %1 no se traslada, solo se retiene.");
inline const QString ERR_CFDI_IMPUESTO_RETENCION = QStringLiteral("el impuesto %1 no se retiene.");
inline const QString ERR_CFDI_EXENTO_RETENCION = QStringLiteral("una retención no puede ser exenta.");
inline const QString ERR_CFDI_EXENTO_TASA = QStringLiteral("un traslado exento no lleva tasa o cuota.");
inline const QString ERR_CFDI_TASA_REQUERIDA = QStringLiteral("con el factor %1 se requiere la tasa o cuota.");
inline const QString ERR_CFDI_TASA_TRASLADO = QStringLiteral(
    "%1 no es una tasa o cuota de traslado permitida para %2 con el factor %3 (catálogo c_TasaOCuota).");
inline const QString ERR_CFDI_TASA_RETENCION = QStringLiteral(
    "%1 no es una tasa o cuota de retención permitida para %2 con el factor %3 (catálogo c_TasaOCuota).");
inline const QString ERR_CFDI_UUID = QStringLiteral("«%1» no es un folio fiscal (UUID) válido.");
inline const QString ERR_CFDI_RELACION_SIN_UUID = QStringLiteral(
    "la relación %1 no lleva ningún folio fiscal (UUID) relacionado.");
inline const QString ERR_CFDI_IMPORTE_RANGO = QStringLiteral(
    "el importe %1 pasa de lo que admite el SAT (18 dígitos enteros y 6 decimales).");
inline const QString ERR_CFDI_FECHA = QStringLiteral("la fecha del comprobante no es válida.");
inline const QString ERR_CFDI_ESQUEMA = QStringLiteral("el comprobante no cumple el esquema del SAT (cfdv40.xsd): %1");
// The seal certificate the company stored (field "Certificado").
inline const QString ERR_CFDI_SIN_CERTIFICADO = QStringLiteral(
    "la empresa no tiene guardado un certificado de sello digital (CSD); cárguelo en la configuración de la "
    "empresa.");
inline const QString ERR_CFDI_CERT_ILEGIBLE = QStringLiteral("el certificado guardado no se puede leer.");
inline const QString ERR_CFDI_CERT_FIEL = QStringLiteral(
    "el certificado %1 es de una e.firma (FIEL), no un certificado de sello digital (CSD); con él no se sellan "
    "comprobantes.");
inline const QString ERR_CFDI_CERT_OTRO_RFC = QStringLiteral("el certificado %1 es del RFC %2, no del emisor %3.");
inline const QString ERR_CFDI_CERT_VENCIDO = QStringLiteral(
    "el certificado %1 venció el %2 y el comprobante tiene fecha del %3.");
inline const QString ERR_CFDI_CERT_NO_VIGENTE = QStringLiteral(
    "el certificado %1 es vigente desde el %2 y el comprobante tiene fecha del %3.");
inline const QString ERR_CFDI_LLAVE = QStringLiteral(
    "la llave privada guardada no se abre con su contraseña o no es una llave válida.");
inline const QString ERR_CFDI_LLAVE_RELACION = QStringLiteral(
    "la llave privada guardada no corresponde al certificado %1.");
inline const QString ERR_CFDI_SELLO = QStringLiteral("no se pudo sellar el comprobante: %1");
inline const QString ERR_CFDI_CADENA = QStringLiteral("no se pudo obtener la cadena original: %1");
// The engine's own files (%1: the folder or file); the library's reason follows.
inline const QString ERR_CFDI_ARCHIVOS_SAT = QStringLiteral(
    "No se pudieron cargar los esquemas y hojas de estilo del SAT de %1.");
inline const QString ERR_CFDI_CATALOGOS = QStringLiteral("No se pudieron leer los catálogos del SAT de %1.");

// ── CFDI 4.0 issuing: folio, stamp and storage ──
inline const QString ERR_EMISION_SIN_SESION = QStringLiteral("No hay una empresa abierta para emitir.");
// %1: the database's reason.
inline const QString ERR_EMISION_BASE = QStringLiteral("No se pudo guardar el comprobante en la base de datos: %1");
// %1: the series, %2: the branch.
inline const QString ERR_EMISION_SERIE = QStringLiteral("La serie «%1» no está dada de alta en la empresa.");
inline const QString ERR_EMISION_SERIE_SUCURSAL = QStringLiteral(
    "La serie «%1» no está dada de alta en la sucursal «%2».");
// %2: the branches, separated by commas.
inline const QString ERR_EMISION_SERIE_VARIAS = QStringLiteral(
    "La serie «%1» está en varias sucursales (%2): indique la sucursal.");
inline const QString ERR_EMISION_SIN_PAQUETE = QStringLiteral(
    "La serie «%1» no está ligada a una serie del servicio de timbrado: actualice las series de la empresa.");
inline const QString ERR_EMISION_SIN_CP = QStringLiteral(
    "La sucursal «%1» no tiene código postal, que es el lugar de expedición del comprobante.");
// %1: the series, %2: its last folio.
inline const QString ERR_EMISION_FOLIO_FINAL = QStringLiteral("La serie %1 llegó a su folio final (%2).");
inline const QString ERR_EMISION_FOLIO_OCUPADO = QStringLiteral(
    "Otro usuario tomó el folio de la serie %1 al mismo tiempo; vuelva a intentarlo.");
// %1: series-folio, %2: the PAC's code, %3: its message.
inline const QString ERR_EMISION_RECHAZO_PAC = QStringLiteral(
    "El servicio de timbrado rechazó el comprobante %1 (código %2): %3. Queda por timbrar: corríjalo o descártelo.");
// %1: series-folio, %2: what happened.
inline const QString ERR_EMISION_SIN_RESPUESTA = QStringLiteral(
    "No se supo si el servicio de timbrado timbró el comprobante %1 (%2). Queda por timbrar: al reintentar se "
    "recupera su timbre o se envía de nuevo, sin timbrarlo dos veces.");
inline const QString ERR_EMISION_PENDIENTES = QStringLiteral(
    "No se pudieron consultar los comprobantes timbrados pendientes de recibir: %1");
// %1: what is wrong with it.
inline const QString ERR_EMISION_OTRO_DOCUMENTO = QStringLiteral(
    "El servicio de timbrado devolvió un comprobante que no se puede guardar como el enviado: %1.");
inline const QString ERR_EMISION_NO_POR_TIMBRAR = QStringLiteral("El comprobante ya no está por timbrar.");
// %1: series-folio, %2: the UUID.
inline const QString ERR_EMISION_YA_TIMBRADO = QStringLiteral(
    "El comprobante %1 ya estaba timbrado (folio fiscal %2): se guardó y ya no se puede corregir ni descartar.");
// %1: the copy, %2: the reason.
inline const QString ERR_EMISION_COPIA = QStringLiteral(
    "No se pudo escribir la copia %1 (%2); se escribe de nuevo al reintentar.");
inline const QString ERR_EMISION_COPIA_CARPETA = QStringLiteral("No se pudo crear la carpeta %1.");
// %1: series-folio.
inline const QString AVISO_EMISION_FOLIO_SIN_USO = QStringLiteral(
    "El comprobante %1 se descartó: su folio queda sin usar.");
// %1: the UUID.
inline const QString ERR_EMISION_NO_GUARDADO = QStringLiteral("La empresa no tiene guardado el comprobante %1.");
// Invoice balances and payment receipts (CFDI type P). %1 of ERR_SALDO_*: the
// invoice's UUID.
inline const QString ERR_SALDO_NO_HALLADA = QStringLiteral("La factura %1 no es de la empresa.");
inline const QString ERR_SALDO_NO_VIGENTE = QStringLiteral("La factura %1 no está timbrada y vigente.");
// %2: the reader's reason.
inline const QString ERR_SALDO_XML = QStringLiteral("No se pudo leer el XML guardado de la factura %1: %2");
// %1: the database's reason.
inline const QString ERR_SALDO_BASE = QStringLiteral("No se pudo leer el saldo de la factura: %1");
// The refusals of a payment (after "field: "). %1: series-folio or UUID of the invoice.
inline const QString ERR_PAGO_MAYOR_SALDO = QStringLiteral("el pago de %2 a la factura %1 es mayor que su saldo (%3).");
inline const QString ERR_PAGO_IMPORTE = QStringLiteral("el importe pagado a la factura %1 debe ser mayor que cero.");
// %1: the sum in the payment's currency, %2: the currency, %3: the amount.
inline const QString ERR_PAGO_SUMA_MONTO = QStringLiteral(
    "lo pagado a las facturas suma %1 %2, más que el monto del pago (%3).");
inline const QString ERR_PAGO_MONTO = QStringLiteral("el monto del pago debe ser mayor que cero.");
// %2: the invoice's payment method.
inline const QString ERR_PAGO_NO_PPD = QStringLiteral(
    "la factura %1 no es de pago en parcialidades o diferido (PPD), sino %2: se pagó al emitirla.");
inline const QString ERR_PAGO_NO_INGRESO = QStringLiteral("la factura %1 no es de ingreso (tipo I).");
// %2: the invoice's receiver, %3: the receipt's.
inline const QString ERR_PAGO_OTRO_RECEPTOR = QStringLiteral("la factura %1 es del receptor %2, no de %3.");
inline const QString ERR_PAGO_REPETIDA = QStringLiteral("la factura %1 está dos veces en el mismo pago.");
inline const QString ERR_PAGO_FORMA_99 = QStringLiteral(
    "un pago recibido tiene forma de pago; 99 (Por definir) es solo de facturas PPD.");
// %1: the currency.
inline const QString ERR_PAGO_TIPO_CAMBIO = QStringLiteral("un pago en %1 necesita su tipo de cambio.");
// %2: the invoice's currency, %3: the payment's.
inline const QString ERR_PAGO_EQUIVALENCIA = QStringLiteral(
    "la factura %1 está en %2 y el pago en %3: falta la equivalencia (unidades de %2 por unidad de %3).");
inline const QString ERR_PAGO_SIN_FACTURAS = QStringLiteral("el pago no abona a ninguna factura.");
inline const QString ERR_PAGO_FECHA = QStringLiteral("la fecha del pago no es válida.");
// The engine's checks of a receipt (after "field: ").
inline const QString ERR_CFDI_PAGO_MONEDA = QStringLiteral("un recibo de pago va sin moneda (XXX), no en %1.");
inline const QString ERR_CFDI_PAGO_SIN_FORMA = QStringLiteral(
    "un recibo de pago no lleva forma ni método de pago: van en cada pago.");
inline const QString ERR_CFDI_PAGO_CONCEPTO = QStringLiteral(
    "un recibo de pago lleva un solo concepto: 84111506, ACT, «Pago», cantidad 1, valor 0, objeto de impuesto 01.");
inline const QString ERR_CFDI_PAGO_USO = QStringLiteral("el uso de un recibo de pago es CP01, no %1.");
inline const QString ERR_CFDI_PAGO_COMPLEMENTO = QStringLiteral("un recibo de pago (P) lleva el complemento de pagos.");
inline const QString ERR_CFDI_COMPLEMENTO_NO_PAGO = QStringLiteral(
    "solo un recibo de pago (P) lleva el complemento de pagos.");
// %1: the branch.
inline const QString ERR_EMISION_SIN_SERIE_PAGO = QStringLiteral(
    "La sucursal «%1» no tiene una serie de recibos de pago (tipo P): agregue una en Series y folios de la "
    "configuración de la empresa para registrar pagos.");
inline const QString ERR_EMISION_SIN_SERIE_PAGO_EMPRESA = QStringLiteral(
    "La empresa no tiene una serie de recibos de pago (tipo P): agregue una en Series y folios de la configuración "
    "de la empresa para registrar pagos.");
// %1: the branches, separated by commas.
inline const QString ERR_EMISION_SERIE_PAGO_VARIAS = QStringLiteral(
    "Hay series de recibos de pago en varias sucursales (%1): indique la sucursal.");
// %1: series-folio of the receipt, %2: its UUID.
inline const QString AVISO_PAGO_REGISTRADO = QStringLiteral("Pago registrado: recibo %1, folio fiscal %2.");
// %1: the invoice, %2: series-folio of the receipt left "por timbrar".
inline const QString ERR_PAGO_POR_TIMBRAR = QStringLiteral(
    "la factura %1 tiene %2 por timbrar: reinténtelo o descártelo en Consultar antes de registrar un pago.");
// %1: the invoice.
inline const QString ERR_SALDO_CAMBIO = QStringLiteral(
    "el saldo de la factura %1 cambió mientras se emitía el comprobante (otro pago o nota de crédito al mismo "
    "tiempo): revise su saldo y vuelva a intentarlo.");
// %1: the invoice, %2: what it lacks (TEXTO_RECEPTOR_*), %3: the receiver's RFC.
inline const QString ERR_PAGO_RECEPTOR_FALTA = QStringLiteral(
    "la factura %1 no dice %2 del receptor %3 y su cliente no lo tiene: complételo en Clientes antes de registrar "
    "el pago.");
inline const QString TEXTO_RECEPTOR_NOMBRE = QStringLiteral("el nombre");
inline const QString TEXTO_RECEPTOR_REGIMEN = QStringLiteral("el régimen fiscal");
inline const QString TEXTO_RECEPTOR_CP = QStringLiteral("el código postal del domicilio fiscal");
// An amount typed in the invoice window that is not a number.
inline const QString ERR_CAPTURA_NUMERO = QStringLiteral(
    "no es un número: escríbalo con punto decimal, sin separadores de miles ni signo de moneda.");
// %1: the numbers of the lines.
inline const QString ERR_CAPTURA_IMPUESTOS = QStringLiteral(
    "Los impuestos de los conceptos %1 no son ninguno de los que ofrece la ventana: corrija el comprobante con "
    "tabulo-factura o descártelo.");
// %1: the reader's reason.
inline const QString ERR_CAPTURA_XML = QStringLiteral("No se pudo leer el comprobante por timbrar: %1");
// %1: the text of a related UUID that is not one.
inline const QString ERR_CAPTURA_UUID = QStringLiteral("«%1» no es un folio fiscal (UUID).");
// Credit notes and the global invoice. %1 of ERR_NOTA_FACTURA: the invoice's
// UUID; %2 the reason.
inline const QString ERR_NOTA_FACTURA = QStringLiteral("No se puede hacer una nota de crédito de la factura %1: %2");
inline const QString ERR_NOTA_NO_INGRESO = QStringLiteral("no es una factura de ingreso (tipo I).");
inline const QString ERR_NOTA_SIN_LINEAS = QStringLiteral("no se eligió ningún concepto que devolver.");
// %1: the line's number.
inline const QString ERR_NOTA_LINEA = QStringLiteral("la factura no tiene el concepto %1.");
// %1: the quantity returned; %2 the line's number; %3 the invoice's quantity.
inline const QString ERR_NOTA_CANTIDAD = QStringLiteral(
    "se devuelven %1 del concepto %2 y la factura tiene %3; la cantidad devuelta debe ser mayor que cero y no "
    "mayor que la facturada.");
inline const QString ERR_NOTA_IMPORTE = QStringLiteral("el importe del descuento debe ser mayor que cero.");
// %1: the branch.
inline const QString ERR_NOTA_SIN_SERIE = QStringLiteral(
    "La sucursal «%1» no tiene series de egreso (E): agregue una en Series y folios de la configuración de la "
    "empresa para emitir notas de crédito.");
// The engine's refusals of a credit note related with 01 (after "field: ").
// %1: the note's total; %2 what is left of the related invoices.
inline const QString ERR_CFDI_NOTA_SALDO = QStringLiteral(
    "la nota de crédito (%1) excede lo que queda por acreditar de las facturas relacionadas (%2).");
// %1: the UUID; %2 the invoice's currency; %3 the note's.
inline const QString ERR_CFDI_NOTA_MONEDA = QStringLiteral(
    "la factura %1 es en %2 y la nota de crédito en %3: la nota se emite en la moneda de la factura.");
// %1: the UUID; %2 the reason.
inline const QString ERR_CFDI_NOTA_RELACION = QStringLiteral("la factura %1 no se puede acreditar: %2");
// %1: the issuer's régimen.
inline const QString ERR_CFDI_GLOBAL_BIMESTRAL = QStringLiteral(
    "la periodicidad 05 (bimestral) es solo del régimen 621 (Incorporación Fiscal); el del emisor es %1.");
// Mail sent from a window: %1 the addresses.
inline const QString AVISO_CORREO_ENVIADO = QStringLiteral("Enviada a %1.");
inline const QString CONFIRMA_DESCARTAR_COMPROBANTE = QStringLiteral(
    "¿Descartar el comprobante? Su folio queda sin usar y ya no se podrá timbrar.");
// %1: the client's RFC.
inline const QString ERR_ENVIO_SIN_CORREOS = QStringLiteral(
    "El cliente %1 no tiene correos electrónicos: agréguelos en Clientes.");
// Documents found "por timbrar" when the user logs in; %1: how many.
inline const QString AVISO_POR_TIMBRAR_INGRESO = QStringLiteral(
    "Al entrar se buscó el timbre de %1 comprobantes por timbrar; vea Facturación > Consultar.");

// ── Cancelling a stamped CFDI (the SAT's 2022 rules) ──
inline const QString CANCELACION_MOTIVO_01 = QStringLiteral("01 - Comprobante emitido con errores con relación");
inline const QString CANCELACION_MOTIVO_02 = QStringLiteral("02 - Comprobante emitido con errores sin relación");
inline const QString CANCELACION_MOTIVO_03 = QStringLiteral("03 - No se llevó a cabo la operación");
inline const QString CANCELACION_MOTIVO_04 = QStringLiteral(
    "04 - Operación nominativa relacionada en una factura global");
// %1: the UUID asked for.
inline const QString ERR_CANCELACION_NO_EXISTE = QStringLiteral("La empresa no tiene el comprobante %1.");
// %1: series-folio, %2: one of the CANCELACION_ESTADO_* below.
inline const QString ERR_CANCELACION_ESTADO = QStringLiteral("El comprobante %1 no se puede cancelar: %2.");
inline const QString CANCELACION_ESTADO_CANCELADO = QStringLiteral("ya está cancelado");
inline const QString CANCELACION_ESTADO_SOLICITADA = QStringLiteral(
    "su cancelación ya se solicitó; consulte su estado");
inline const QString CANCELACION_ESTADO_EN_PROCESO = QStringLiteral(
    "su cancelación ya se solicitó y espera la aceptación del receptor");
inline const QString CANCELACION_ESTADO_OTRO = QStringLiteral("no está timbrado y vigente");
// %1: the reason given.
inline const QString ERR_CANCELACION_MOTIVO = QStringLiteral(
    "«%1» no es un motivo de cancelación del SAT: elija 01, 02, 03 o 04.");
inline const QString ERR_CANCELACION_FOLIO_FALTA = QStringLiteral(
    "El motivo 01 requiere el folio fiscal (UUID) del comprobante que sustituye al que se cancela.");
inline const QString ERR_CANCELACION_FOLIO_SOBRA = QStringLiteral(
    "El folio fiscal sustituto solo se indica con el motivo 01.");
// %1: the text given as replacement.
inline const QString ERR_CANCELACION_FOLIO_FORMA = QStringLiteral("«%1» no es un folio fiscal (UUID).");
inline const QString ERR_CANCELACION_FOLIO_MISMO = QStringLiteral(
    "El comprobante sustituto no puede ser el mismo que se cancela.");
// %1: the replacement's UUID.
inline const QString ERR_CANCELACION_FOLIO_NO_EXISTE = QStringLiteral(
    "El comprobante sustituto %1 no está guardado en la empresa o no está vigente.");
// %1: the replacement's UUID, %2: the one cancelled.
inline const QString ERR_CANCELACION_FOLIO_SIN_RELACION = QStringLiteral(
    "El comprobante sustituto %1 no relaciona al comprobante %2 con el tipo de relación 04 (sustitución de los "
    "CFDI previos).");
inline const QString ERR_CANCELACION_SIN_CERTIFICADO = QStringLiteral(
    "La empresa no tiene guardados su certificado de sello digital y su llave: cárguelos en la configuración de "
    "la empresa.");
// %1: why the PKCS#12 bundle could not be made.
inline const QString ERR_PFX = QStringLiteral("No se pudo preparar el certificado para cancelar (PKCS#12): %1.");
// %1: the database's reason.
inline const QString ERR_CANCELACION_BASE = QStringLiteral("No se pudo guardar la cancelación en la base de datos: %1");
// %1: series-folio.
inline const QString ERR_CANCELACION_SIN_SOLICITUD = QStringLiteral(
    "El comprobante %1 no tiene una cancelación pendiente.");
// %1: the status service's failure.
inline const QString ERR_CANCELACION_SAT = QStringLiteral("no se pudo consultar el estado en el SAT: %1");
// %1: series-folio, %2: the date of the cancellation.
inline const QString CANCELACION_CANCELADO = QStringLiteral("El comprobante %1 quedó cancelado el %2.");
// %1: series-folio.
inline const QString CANCELACION_EN_PROCESO = QStringLiteral(
    "El SAT recibió la solicitud de cancelación del comprobante %1, que espera la aceptación del receptor (tiene "
    "72 horas para responder). Sigue vigente mientras tanto; consulte su estado en Facturación > Consultar.");
// %1: series-folio, %2: what happened.
inline const QString CANCELACION_SOLICITADA = QStringLiteral(
    "No se supo la respuesta a la cancelación del comprobante %1 (%2). Queda solicitada: se preguntará de nuevo al "
    "SAT antes de volver a enviarla.");
// %1: series-folio, %2: the PAC's code, %3: its message.
inline const QString ERR_CANCELACION_RECHAZO_PAC = QStringLiteral(
    "El servicio de timbrado rechazó la cancelación del comprobante %1 (código %2): %3. Sigue vigente.");
inline const QString CANCELACION_CODIGO_203 = QStringLiteral("el comprobante no corresponde al emisor");
inline const QString CANCELACION_CODIGO_205 = QStringLiteral("el SAT no encuentra el comprobante");

// Reports.
inline const QString ERR_REPORTE_SIN_COMPROBANTE = QStringLiteral(
    "El comprobante no es de esta empresa o ya no existe.");
inline const QString ERR_REPORTE_SIN_XML = QStringLiteral("El comprobante no tiene su XML guardado.");
inline const QString ERR_REPORTE_SIN_PDF = QStringLiteral(
    "El comprobante no tiene PDF guardado, y solo los CFDI 4.0 timbrados se imprimen de nuevo.");
inline const QString ERR_REPORTE_CARPETA = QStringLiteral("No se pudo crear la carpeta %1.");
inline const QString ERR_REPORTE_GUARDAR = QStringLiteral("No se pudo guardar %1: %2");
inline const QString ERR_REPORTE_SIN_UUID = QStringLiteral("el comprobante no está timbrado: no tiene folio fiscal.");
inline const QString ERR_REPORTE_XML_SAT = QStringLiteral(
    "no se leyeron del XML el RFC del emisor y del receptor, el total y el folio fiscal.");
// Spreadsheets (xlsx) of the reports. %1: the file's path, %2: the reason.
inline const QString ERR_LIBRO_ARCHIVO = QStringLiteral("No se pudo escribir el libro %1: %2");
// %1: documents the filter takes, %2: the data rows a sheet holds.
inline const QString ERR_LIBRO_FILAS = QStringLiteral(
    "La lista tiene %1 comprobantes y una hoja de cálculo admite %2: acote el filtro para exportarla.");
inline const QString ERR_LIBRO_CREAR = QStringLiteral("no se pudo crear el archivo");
inline const QString ERR_LIBRO_TEMPORAL = QStringLiteral("no se pudo escribir su archivo temporal");
inline const QString ERR_LIBRO_COMPRIMIR = QStringLiteral("no se pudo escribir su contenido");
inline const QString ERR_LIBRO_MEMORIA = QStringLiteral("no hay memoria suficiente");
inline const QString ERR_LIBRO_DISCO = QStringLiteral("no se pudo guardar en el disco");
inline const QString ERR_LIBRO_LUGAR = QStringLiteral("no se pudo poner en su lugar");
// %1: the library's own description.
inline const QString ERR_LIBRO_DATO = QStringLiteral("un dato no cabe en la hoja (%1)");
// The reports module's window. %1, %2: first and last row shown; %3: how
// many the filter takes.
inline const QString TEXTO_REPORTES_RANGO = QStringLiteral("%1–%2");
inline const QString TEXTO_REPORTES_RANGO_DE = QStringLiteral("%1–%2 de %3");
inline const QString TEXTO_REPORTES_CONSULTANDO = QStringLiteral("Consultando…");
inline const QString TEXTO_REPORTES_CALCULANDO = QStringLiteral("Calculando los totales…");
inline const QString TEXTO_REPORTES_TOTAL_GENERAL = QStringLiteral("Total general");
inline const QString TEXTO_REPORTES_OTROS = QStringLiteral("Otros clientes");
inline const QString TEXTO_REPORTES_GRAFICA_MESES = QStringLiteral("Total por mes, en pesos");
// %1: how many months are drawn.
inline const QString TEXTO_REPORTES_GRAFICA_ULTIMOS_MESES = QStringLiteral(
    "Total por mes, en pesos: los últimos %1 meses del filtro (la tabla los tiene todos)");
inline const QString TEXTO_REPORTES_GRAFICA_CLIENTES = QStringLiteral("Total por cliente, en pesos");
// A payment of an invoice that is not among the company's documents.
inline const QString TEXTO_REPORTES_SIN_FACTURA = QStringLiteral("No está en la empresa");
// %1: "mínimo" or "máximo", %2: the text typed.
inline const QString ERR_REPORTES_IMPORTE = QStringLiteral(
    "El importe %1 \"%2\" no es una cantidad: escríbalo como 1500.00 o 1,500.00.");
inline const QString ERR_REPORTES_IMPORTES = QStringLiteral("El importe mínimo es mayor que el máximo.");
inline const QString ERR_REPORTES_FECHAS = QStringLiteral("La fecha \"Desde\" es posterior a la fecha \"Hasta\".");
// %1: a file's path.
inline const QString ERR_REPORTES_COPIA_XML = QStringLiteral("No se pudo escribir la copia del XML en %1.");
inline const QString ERR_REPORTES_ABRIR = QStringLiteral(
    "No se pudo abrir %1: no hay un programa para ese tipo de archivo en este equipo.");
inline const QString MSG_REPORTES_ABIERTO = QStringLiteral("Se abrió %1.");
inline const QString MSG_REPORTES_XML_GUARDADO = QStringLiteral("XML guardado en %1.");
inline const QString MSG_REPORTES_TOTALES_EXPORTADOS = QStringLiteral("Totales exportados a %1.");
// %1: how many documents ("1,250 comprobantes"), %2: the file's path.
inline const QString MSG_REPORTES_EXPORTADO = QStringLiteral("Se exportaron %1 a %2.");
inline const QString MSG_REPORTES_EXPORTACION_CANCELADA = QStringLiteral(
    "Exportación cancelada: no se escribió ningún archivo.");
inline const QString TEXTO_REPORTES_PREPARANDO_PDF = QStringLiteral("Preparando el PDF…");
inline const QString TITULO_REPORTES_GUARDAR_XML = QStringLiteral("Guardar el XML del comprobante");
inline const QString TITULO_REPORTES_EXPORTAR = QStringLiteral("Exportar a Excel");
inline const QString FILTRO_REPORTES_XML = QStringLiteral("Comprobante XML (*.xml)");
inline const QString FILTRO_REPORTES_XLSX = QStringLiteral("Libro de Excel (*.xlsx)");
// The progress windows. %1: done, %2: of how many.
inline const QString TITULO_REPORTES_EXPORTANDO = QStringLiteral("Exportando a Excel");
inline const QString TEXTO_REPORTES_EXPORTANDO = QStringLiteral("Exportando %1 de %2 comprobantes…");
inline const QString TITULO_REPORTES_SAT = QStringLiteral("Estado en el SAT");
inline const QString TEXTO_REPORTES_SAT_AVANCE = QStringLiteral(
    "Consultando el estado en el SAT: %1 de %2 comprobantes…");
inline const QString TEXTO_REPORTES_DETENIENDO = QStringLiteral("Deteniendo… termina lo que está en curso.");
// %1: answered, %2: asked.
inline const QString MSG_REPORTES_SAT_FIN = QStringLiteral("Estado en el SAT consultado: %1 de %2 comprobantes.");
inline const QString MSG_REPORTES_SAT_DETENIDA = QStringLiteral(
    "Consulta al SAT detenida: se consultaron %1 de %2 comprobantes.");
inline const QString MSG_REPORTES_SAT_NADA = QStringLiteral(
    "Ninguno de esos comprobantes está timbrado: no hay nada que consultar en el SAT.");
// %1: how many failed ("2 comprobantes").
inline const QString TEXTO_REPORTES_SAT_FALLAS = QStringLiteral(
    "No se pudo consultar %1 (los demás sí se consultaron):");
// Where "Abrir PDF" prints a document that has no PDF of its own, below the program folder.
inline const QString CARPETA_REPORTES_PDF = QStringLiteral("Reportes/PDF");
// %1: series-folio.
inline const QString CANCELACION_RECHAZO_RECEPTOR = QStringLiteral(
    "El receptor rechazó la cancelación del comprobante %1: sigue vigente y puede solicitarse de nuevo.");
// %1: series-folio.
inline const QString CONFIRMA_CANCELAR_CFDI = QStringLiteral(
    "¿Solicitar al SAT la cancelación del comprobante %1? Una vez cancelado no se puede deshacer.");
// Pending cancellations asked about when the user logs in; %1: how many.
inline const QString AVISO_CANCELACIONES_INGRESO = QStringLiteral(
    "Al entrar se consultó la cancelación de %1 comprobantes; vea Facturación > Consultar.");
// The mark across every page of a cancelled document's printout.
inline const QString IMPRESION_CANCELADO = QStringLiteral("CANCELADO");
inline const QString IMPRESION_CANCELADO_NOTA = QStringLiteral("CFDI CANCELADO ANTE EL SAT");

// ── The SAT's CFDI status service (ConsultaCFDIService) ──
// %1: the service's address; followed by the transport's own reason.
inline const QString ERR_SAT_CONSULTA_SIN_CONEXION = QStringLiteral(
    "No se pudo consultar el estado del comprobante en el servicio del SAT (%1).");
// %1: the fault's text.
inline const QString ERR_SAT_CONSULTA_FALLA = QStringLiteral(
    "El servicio de consulta de comprobantes del SAT respondió con una falla: %1");
// %1: the HTTP status; followed by its reason.
inline const QString ERR_SAT_CONSULTA_HTTP = QStringLiteral(
    "El servicio de consulta de comprobantes del SAT respondió con el error HTTP %1.");
// %1: why (one of the ERR_SAT_CONSULTA_RAZON_* texts).
inline const QString ERR_SAT_CONSULTA_INVALIDA = QStringLiteral(
    "La respuesta del servicio de consulta de comprobantes del SAT no es válida: %1.");
inline const QString ERR_SAT_CONSULTA_RAZON_DTD = QStringLiteral(
    "trae una declaración de tipo de documento (DTD), que un mensaje SOAP no admite");
// %1: the most levels an answer may nest.
inline const QString ERR_SAT_CONSULTA_RAZON_PROFUNDA = QStringLiteral("anida elementos a más de %1 niveles");
inline const QString ERR_SAT_CONSULTA_RAZON_MAL_FORMADA = QStringLiteral("no es XML bien formado");
inline const QString ERR_SAT_CONSULTA_RAZON_SIN_SOBRE = QStringLiteral("no es un sobre SOAP");
inline const QString ERR_SAT_CONSULTA_RAZON_SIN_RESULTADO = QStringLiteral(
    "no trae el resultado de la consulta (ConsultaResult)");
inline const QString ERR_SAT_CONSULTA_RAZON_SIN_ESTADO = QStringLiteral("no dice el estado del comprobante");

// ── CFDI 4.0 printout (PDF with the SAT's QR) ──
// %1: the XML reader's reason.
inline const QString ERR_IMPRESION_XML = QStringLiteral("No se pudo leer el comprobante para imprimirlo: %1");
// %1: the version the document states.
inline const QString ERR_IMPRESION_VERSION = QStringLiteral(
    "El comprobante no es un CFDI 4.0 (versión «%1»): no se puede imprimir aquí.");
inline const QString ERR_IMPRESION_SIN_TIMBRE = QStringLiteral(
    "El comprobante no está timbrado (no tiene timbre fiscal digital): no se imprime.");
// %1: the PDF's path, %2: the reason.
inline const QString ERR_IMPRESION_ARCHIVO = QStringLiteral("No se pudo escribir el PDF %1: %2");
inline const QString ERR_IMPRESION_DIBUJO = QStringLiteral("no se pudo dibujar el documento");
inline const QString ERR_IMPRESION_QR = QStringLiteral("No se pudo generar el código QR de verificación del SAT.");
inline const QString ERR_IMPRESION_SIN_GUI = QStringLiteral(
    "La impresión necesita la aplicación gráfica de Qt (QGuiApplication) para sus fuentes.");
// %1: this page, %2: all of them.
inline const QString IMPRESION_PAGINA = QStringLiteral("Página %1 de %2");
inline const QString IMPRESION_LEYENDA = QStringLiteral("Este documento es una representación impresa de un CFDI.");
inline const QString IMPRESION_VISTA_PREVIA = QStringLiteral("VISTA PREVIA · SIN VALIDEZ FISCAL");
inline const QString IMPRESION_VISTA_PREVIA_NOTA = QStringLiteral(
    "Vista previa sin validez fiscal: el folio, la fecha, los sellos y el timbre fiscal digital se asignan al "
    "timbrar.");

// ── CFDI 4.0 issuing: an invoice read from a JSON file ──
// Each reason follows the JSON path of its field through ERR_CFDI_CAMPO
// ("receptor.usoCFDI: falta; es obligatorio."); those of the whole file
// stand alone.
inline const QString ERR_JSON_VACIO = QStringLiteral(
    "El archivo está vacío: se espera un objeto JSON con una factura.");
// %1: the parser's reason; %2, %3: line and column; %4: the byte it stopped at.
inline const QString ERR_JSON_INVALIDO = QStringLiteral(
    "El archivo no es JSON válido: %1 (línea %2, columna %3; byte %4 del archivo).");
inline const QString ERR_JSON_NO_OBJETO = QStringLiteral(
    "El archivo debe contener un objeto JSON ({ … }) con una factura, no %1.");
// %1: what the field takes; %2: what the file holds (the JSON_* names below).
inline const QString ERR_JSON_TIPO = QStringLiteral("debe ser %1, no %2.");
inline const QString ERR_JSON_IMPORTE_NUMERO = QStringLiteral(
    "escríbalo como texto entre comillas, por ejemplo \"1250.30\": un número JSON se lee como binario de punto "
    "flotante y la cantidad podría cambiar.");
inline const QString ERR_JSON_DECIMAL = QStringLiteral(
    "«%1» no es un número decimal: dígitos con un punto y hasta seis decimales, sin espacios, símbolo de moneda ni "
    "separadores de miles.");
inline const QString ERR_JSON_ANIO = QStringLiteral(
    "debe ser un año: un número entero (2025) o sus dígitos entre comillas (\"2025\").");
inline const QString ERR_JSON_SERIE_VACIA = QStringLiteral(
    "no puede estar vacía: nombra la serie de la empresa con la que se emite la factura.");
inline const QString ERR_JSON_DESCONOCIDO = QStringLiteral("campo desconocido; aquí se esperan: %1.");
inline const QString ERR_JSON_DESCONOCIDO_CASO = QStringLiteral(
    "campo desconocido; ¿quiso decir «%1»? (las mayúsculas y minúsculas cuentan).");
inline const QString ERR_JSON_EMISOR = QStringLiteral(
    "el emisor no va en el archivo: lo dan los datos fiscales de la empresa.");
// What a JSON value is, for ERR_JSON_TIPO and ERR_JSON_NO_OBJETO.
inline const QString JSON_TEXTO = QStringLiteral("un texto entre comillas");
inline const QString JSON_NUMERO = QStringLiteral("un número");
inline const QString JSON_OBJETO = QStringLiteral("un objeto ({ … })");
inline const QString JSON_LISTA = QStringLiteral("una lista ([ … ])");
inline const QString JSON_LOGICO = QStringLiteral("un valor lógico (true o false)");
inline const QString JSON_NULO = QStringLiteral("null");

// ── Success and information messages ──
inline const QString INFORMACION_GUARDADA_EXITO = QStringLiteral("La información se guardó correctamente.");
inline const QString EMPRESA_EXITO = QStringLiteral("La empresa se creó correctamente.");
inline const QString MSG_USUARIO_GUARDADO_EXITO = QStringLiteral("El usuario se guardó correctamente.");
inline const QString MSG_USUARIO_ACTUALIZADO_EXITO = QStringLiteral(
    "Los permisos del usuario se actualizaron correctamente.");
inline const QString MSG_INFORMATION_CONEXION_EXITO = QStringLiteral("La conexión se realizó correctamente.");
inline const QString MSG_ERROR_CONEXION = QStringLiteral(
    "No fue posible conectarse a la base de datos. Verifique los datos de conexión.");

// ── Password-recovery mail ──
// Marker of the mail template replaced by the message's HTML.
inline const QString EMAIL_REPLACE = QStringLiteral("REPLACE");
// Precedes the recovery key in the mail body.
inline const QString EMAIL_CLAVE_RECUPERACION = QStringLiteral("Su clave de recuperación de contraseña es: ");
inline const QString EMAIL_ERR_USUARIO_NO_ENCONTRADO = QStringLiteral(
    "No se encontró ningún usuario registrado con ese correo electrónico.");
inline const QString ERR_ENVIO_CLAVE = QStringLiteral(
    "No se pudo enviar la clave de recuperación. Revise la conexión a internet e intente de nuevo.");

// ── Mail through the relay (correo/* in Tabulo.ini) ──
// %1: the relay's host; the reason follows as the technical detail.
inline const QString ERR_CORREO_ENVIO = QStringLiteral("El correo no salió por el servidor de correo %1.");
// %1: libcurl's reason, %2: the relay's refusal as it wrote it.
inline const QString CORREO_RESPUESTA_SERVIDOR = QStringLiteral("%1; el servidor respondió: %2");
inline const QString ERR_CORREO_LIBCURL = QStringLiteral("No se pudo preparar el envío con libcurl.");
inline const QString ERR_CORREO_SIN_DESTINATARIO = QStringLiteral("El correo no tiene destinatarios.");
inline const QString ERR_CORREO_DIRECCION = QStringLiteral("«%1» no es una dirección de correo que se pueda usar.");

// ── An issued invoice sent by mail ──
// %1: series-folio ("A-17").
inline const QString ENVIO_FACTURA_ASUNTO = QStringLiteral("Factura %1");
// %1: series-folio, %2: the UUID, %3: the company's name.
inline const QString ENVIO_FACTURA_CUERPO = QStringLiteral(
    "Buen día:\n\nLe enviamos la factura %1, con folio fiscal %2. Van adjuntos el XML del comprobante y su "
    "representación impresa en PDF.\n\nAtentamente,\n%3\n");
inline const QString ERR_ENVIO_FACTURA_SIN_DESTINATARIO = QStringLiteral(
    "Escriba al menos un correo electrónico al que enviar la factura.");
inline const QString ERR_ENVIO_FACTURA_CORREO = QStringLiteral(
    "«%1» no es un correo electrónico válido; la factura no se envió.");
inline const QString ERR_ENVIO_FACTURA_UUID = QStringLiteral(
    "«%1» no es un folio fiscal (UUID) válido; la factura no se envió.");
inline const QString ERR_ENVIO_FACTURA_ARCHIVO = QStringLiteral(
    "No se encontró el archivo %1; la factura no se envió.");
// %2: the reason of the system.
inline const QString ERR_ENVIO_FACTURA_LECTURA = QStringLiteral(
    "No se pudo leer el archivo %1 (%2); la factura no se envió.");
// The relay account is the invoice's sender.
inline const QString ERR_ENVIO_FACTURA_REMITENTE = QStringLiteral(
    "La cuenta del servidor de correo («%1», correo/cuenta en Tabulo.ini) no es un correo electrónico y sería el "
    "remitente; la factura no se envió.");
// %1: series-folio; the relay's reason follows.
inline const QString ERR_ENVIO_FACTURA = QStringLiteral("No se envió la factura %1.");
// The manifest letter could not be checked; the user may go on working.
inline const QString ERR_CONSULTA_CARTA_MANIFIESTO = QStringLiteral(
    "No se pudo consultar si la empresa firmó la Carta Manifiesto; puede seguir trabajando y la "
    "consulta se repetirá al abrir la empresa. Detalle: ");
// No browser opened the signing page: the address, to open it by hand.
inline const QString ERR_ABRIR_CARTA_MANIFIESTO = QStringLiteral(
    "No se pudo abrir el navegador. Para firmar la Carta Manifiesto abra esta dirección: %1");
// "COMPRAR" could not open the stamping provider's purchase page.
inline const QString ERR_ABRIR_COMPRA = QStringLiteral(
    "No se pudo abrir el navegador. Para comprar timbres abra esta dirección: %1");
// Beside the credits when they could not be asked for; the last ones shown stay.
inline const QString AVISO_SIN_SERVICIO_TIMBRADO = QStringLiteral("Sin conexión con el servicio de timbrado");
// A branch stored from its dialog.
inline const QString MSG_SUCURSAL_GUARDADA = QStringLiteral("La sucursal se guardó correctamente.");
// The main office's name is the company's own.
inline const QString AYUDA_NOMBRE_MATRIZ = QStringLiteral("El nombre de la Matriz no se cambia aquí.");
// Opening a company's database failed for another reason than its absence: it stays listed.
inline const QString ERR_ABRIR_BASE_EMPRESA = QStringLiteral(
    "No se pudo abrir la base de datos de la empresa seleccionada; la empresa sigue en la lista. Detalle: %1");
inline const QString EMAIL_CONTRASENA_ACTUALIZA = QStringLiteral("Su contraseña se actualizó correctamente.");

// E-mail syntax (whole text, either letter case): dot-separated local
// part, domain labels of letters, digits and inner hyphens, alphabetic TLD.
inline const QString ER_EMAIL = QStringLiteral(
    R"(^[A-Za-z0-9_%+-]+(\.[A-Za-z0-9_%+-]+)*@([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63}$)");

// ── Captions, prompts and legends ──
inline const QString SUCURSAL_SIN_NOMBRE = QStringLiteral("Sucursal sin nombre");
inline const QString CN_CADUCIDAD = QStringLiteral("Vigente hasta: "); // followed by the date
inline const QString CN_NO_SERIE = QStringLiteral("No. de certificado:");
inline const QString BTN_GUARDAR = QStringLiteral("Guardar");
inline const QString BTN_ACTUALIZAR = QStringLiteral("Actualizar");
// Captions of the users editor's save button; they select its mode, so they differ.
inline const QString CONCEPTO_GUARDAR = QStringLiteral("Guardar");
inline const QString ACTUALIZAR = QStringLiteral("Actualizar");
// Placeholder items (item 0) of the régimen and postal-code lists. The postal
// code list is limited to 5 characters and so shows its placeholder cut to "Códig".
inline const QString REGIMEN_FISCAL = QStringLiteral("Régimen Fiscal");
inline const QString CMB_CODIGOPOSTAL = QStringLiteral("Código Postal");
// Prompts of the profile's phone and e-mail rows.
inline const QString NUMERO = QStringLiteral("Número");
inline const QString EXTENSION = QStringLiteral("Ext.");
inline const QString CORREO_ELECTRONICO = QStringLiteral("Correo Electrónico");
// Legend of the Carta Manifiesto page.
inline const QString REGLA_LYENDA_FISCAL = QStringLiteral(
    "De acuerdo con la Resolución Miscelánea Fiscal vigente, para que su Proveedor Autorizado de "
    "Certificación (PAC) pueda timbrar sus Comprobantes Fiscales Digitales por Internet (CFDI), es "
    "necesario que firme la Carta Manifiesto. Para firmarla, ingrese al siguiente enlace:");

// ── Grid headers (series and folios) ──
inline const QString GRID_SUCURSAL = QStringLiteral("Sucursal");
inline const QString GRID_PAQUETE = QStringLiteral("Paquete");
inline const QString GRID_SERIE = QStringLiteral("Serie");
inline const QString GRID_TIPO = QStringLiteral("Tipo");
inline const QString GRID_FOLIO_ACTUAL = QStringLiteral("Folio Actual");

// ── Control names built at run time ──
// Profile rows: row key = ABC + n, delete picture = ABC_IMG + n;
// ABC_IMG with every NOMBRE_IMAGEN removed (ignoring case) gives ABC.
inline const QString ABC = QStringLiteral("Renglon");
inline const QString ABC_IMG = QStringLiteral("RenglonImg");
inline const QString NOMBRE_IMAGEN = QStringLiteral("Img");
// Login page company list: radio-button group and row rectangle prefix (+ RFC).
inline const QString RB_GRUPO_EMPRESA = QStringLiteral("GrupoEmpresa");
inline const QString REC_CONTENEDOR = QStringLiteral("RecContenedor");

// ── Plug-in modules: names (menu caption / entry name) and permission codes ──
// A code is the position (1–8) of its flag in the permission string; 0 means none.
// Logged before a module is loaded, so a module that brings the program down is named.
inline const QString LOG_CARGANDO_MODULO = QStringLiteral("Cargando módulo %1");
inline const QString ERR_MODULO_PENDIENTE = QStringLiteral(
    "El módulo %1 no terminó de cargarse la última vez que se abrió el programa y se omite hasta que se "
    "reemplace su archivo.");
// A module's code failed without saying why.
inline const QString ERR_MODULO_FALLA = QStringLiteral("El módulo %1 falló: %2");
inline const QString ERR_MODULO_FALLA_DESCONOCIDA = QStringLiteral("error desconocido");
inline const QString NOMBRE_BRIDGE_TXT = QStringLiteral("Bridge Txt");
inline const QString NOMBRE_REPORTES = QStringLiteral("Reportes");
inline const QString NOMBRE_PRODUCTOS = QStringLiteral("Productos");
inline const QString NOMBRE_NOMINA = QStringLiteral("Nómina");
inline const QString NOMBRE_FACTURACION = QStringLiteral("Facturación");
inline const QString NOMBRE_CLIENTES = QStringLiteral("Clientes");
inline const QString NOMBRE_RESPALDOS = QStringLiteral("Respaldos");
inline constexpr quint8 CODIGO_BRIDGE_TXT = 1;
inline constexpr quint8 CODIGO_REPORTES = 2;
inline constexpr quint8 CODIGO_PRODUCTOS = 3;
inline constexpr quint8 CODIGO_NOMINA = 4;
inline constexpr quint8 CODIGO_FACTURACION = 5;
inline constexpr quint8 CODIGO_CLIENTES = 6;
inline constexpr quint8 CODIGO_RESPALDOS = 7;
inline constexpr quint8 CODIGO_PERMISOS = 8;
// Height of the main area while a module's configuration panel is shown.
inline constexpr int VENTANA_CONFIGURACION_HEIGHT = 800;

// ── Password digest and permission string ──
// Separator text joined to the e-mail (digest) and to the RFC (permission
// string); it must never contain "|".
inline const QString USR_PASS = QStringLiteral("#Tb$Usr%17");
// Owner's initial rights, plain text before encryption, appended to RFC + USR_PASS:
// the eight permission flags granted ("-1") followed by the four "TRUE" fields.
inline const QString PERMISOS_INICIALES = QStringLiteral("|-1|-1|-1|-1|-1|-1|-1|-1|TRUE|TRUE|TRUE|TRUE");

// ── Seal certificate information (keys of TSigner::getInformacionCertificado) ──
inline const QString CERT_INTENDEDKEYUSAGE = QStringLiteral("IntendedKeyUsage");
inline const QString CERT_VALIDTOSTR = QStringLiteral("ValidToStr");
inline const QString CERT_SERIALNUMBER = QStringLiteral("SerialNumber");
inline const QString CERT_OID_45 = QStringLiteral("2.5.4.45"); // x500UniqueIdentifier: RFC
inline const QString CERT_OID_41 = QStringLiteral("2.5.4.41"); // name: razón social
// Intended key usage of a seal certificate: decimal text of the X.509
// key-usage bits digitalSignature (0x80) + nonRepudiation (0x40).
inline const QString CERT_CSD = QStringLiteral("192");

// ── Carta Manifiesto template placeholders ──
inline const QString SG_HASHTOKEN_RFC = QStringLiteral("[RFC]");
inline const QString SG_HASHTOKEN_CLIENTE = QStringLiteral("[CLIENTE]");
inline const QString SG_HASHTOKEN_HASH = QStringLiteral("[HASH]");

// ── Stamping-service result lists ──
inline constexpr quint8 WS_INDICE_ESTATUS_LLAMADA = 0; // status code entry
inline constexpr quint8 WS_INDICE_CREDITOS = 3;        // credits of obtieneTimbres
inline const QString WS_ESTATUS_EXITO = QStringLiteral("200");

// ── Start-up: splash and log lines ──
inline constexpr int SPLASH_LARGO = 270; // height
inline constexpr int SPLASH_ANCHO = 500; // width
inline const QString NOMBRE_SISTEMA = QStringLiteral("Tabulo");
inline const QString INICIO_SISTEMA = QStringLiteral(": Inicio del sistema"); // after the window's name
inline const QString SPLASH_NOMBRE_SISTEMA = QStringLiteral("Nombre del sistema: ");
inline const QString SPLASH_SPLASH = QStringLiteral("Fin de la pantalla de inicio");
inline const QString SPLASH_NEXT_FORM = QStringLiteral("Apertura del asistente de configuración");
// Working folders, relative to the current folder; the zip folder lies inside the temp folder.
inline const QString SPLASH_DB = QStringLiteral("db");
inline const QString SPLASH_TEMP = QStringLiteral("Temp");
inline const QString SPLASH_ZIP = QStringLiteral("Zip");

// ── Databases: engines, folders and files ──
inline const QString DB_SQLITE = QStringLiteral("SQLite");
inline const QString DB_INTERBASE = QStringLiteral("InterBase");
inline const QString DB_MySQL = QStringLiteral("MySQL");
// Text of the "Local" engine item of the connection settings.
inline const QString CBD_LOCAL = QStringLiteral("Local");
// Folder of the databases below the program folder, without trailing "/".
inline const QString DB_PATH = QStringLiteral("db");
// Registry file below the program folder: DB_PATH + "/" + RS_USRDB + ".db".
inline const QString DB_USUARIOS = QStringLiteral("db/USRDB.db");
// File name of each company database inside db/<RFC>/.
inline const QString DB_SISTEMA_NOMBRE = QStringLiteral("CFDIDB.FDB");
// Resource item holding the empty company database.
inline const QString DB_SISTEMA_NOMBRE_RESOURCE = QStringLiteral("CFDIDB");
// Administrator account of the embedded databases (defaults; the installation
// settings hold the values in use).
inline const QString DB_USER = QStringLiteral("sysdba");
inline const QString DB_PASSWORD = QStringLiteral("brindolux");
// Embedded engine's client library, relative to the program folder; the text
// carried in the connection's server field.
inline const QString DB_SPECIFI_COPTIONS = QStringLiteral("Motor/fbclient.dll");
// Copies of imported CFDI: FACTURAS_PATH/<RFC>/XML_PATH/<UUID>.xml (3.2) and
// FACTURAS_PATH/XML_PATH/<UUID>.xml (3.3).
inline const QString FACTURAS_PATH = QStringLiteral("Facturas");
inline const QString XML_PATH = QStringLiteral("XML");
// CFDI versions recognised by the import.
inline const QString CFDI_32 = QStringLiteral("3.2");
inline const QString CFDI_33 = QStringLiteral("3.3");

// ── Resource package: file, class and method names ──
inline const QString RS_PATH = QStringLiteral("Resources.so");
inline const QString RS_CLASS_NAME = QStringLiteral("TResourcesRS");
// The same getters on a class without a window: what the helpers of the
// program call, so that the programs without windows need no widgets.
inline const QString RS_CLASS_NAME_DATOS = QStringLiteral("TRecursosRS");
inline const QString RS_METHOD_GETRESOURCE = QStringLiteral("getResource");
inline const QString RS_METHOD_GETSISTEMA = QStringLiteral("getSistema");
inline const QString RS_METHOD_GETLISTACOLORES = QStringLiteral("getListaColores");
inline const QString RS_METHOD_GETURLCARTAMANIFIESTO = QStringLiteral("getURLCartaManifiesto");
inline const QString RS_METHOD_GETTOKENCARTAMANIFIESTO = QStringLiteral("getTokenCartaManifiesto");
inline const QString RS_METHOD_MARCA_MAIL = QStringLiteral("getMarcaMail");
inline const QString RS_METHOD_GET_HTML = QStringLiteral("getMailHTML");
// Resource item of the empty company registry.
inline const QString RS_USRDB = QStringLiteral("USRDB");
// The import's tax catalogue, written to DB_PATH + "/CFDCAT.DB" when missing.
inline const QString RS_CFDCAT = QStringLiteral("CFDCAT");

// ── Pictures (resource item names) ──
inline const QString IMG_SPLASH = QStringLiteral("SPLASH");
inline const QString IMG_LOGO = QStringLiteral("LOGOBANNER");
inline const QString IMG_UPDATE = QStringLiteral("UPDATE");
inline const QString IMG_USUARIO_DEFAULT = QStringLiteral("USERDEFAULT");
inline const QString IMG_EMPRESA_DEFAULT = QStringLiteral("EMPRESADEFAULT");
inline const QString IMG_USUARIO = QStringLiteral("USUARIO");
inline const QString IMG_CORONA = QStringLiteral("CORONA");
inline const QString IMG_LAPIZ = QStringLiteral("LAPIZ");
inline const QString IMG_BOTE = QStringLiteral("BOTE");
inline const QString IMG_DELETE = QStringLiteral("DELETE");
inline const QString IMG_TELEFONO = QStringLiteral("TELEPHONE");
inline const QString IMG_EMAIL = QStringLiteral("EMAIL");
// Icons of the eight permissions.
inline const QString IMG_BRIDGE_TXT = QStringLiteral("BRIDGETXT");
inline const QString IMG_REPORTES = QStringLiteral("REPORTES");
inline const QString IMG_PRODUCTOSERVICIOS = QStringLiteral("PRODUCTOSERVICIOS");
inline const QString IMG_NOMINA = QStringLiteral("NOMINA");
inline const QString IMG_FACTURACION = QStringLiteral("FACTURAS");
inline const QString IMG_CLIENTES = QStringLiteral("CLIENTES");
inline const QString IMG_RESPALDO = QStringLiteral("RESPALDO");
inline const QString IMG_CANDADO_LOGGIN = QStringLiteral("CANDADOLOGGIN");

// ── Colour keys (keys of the resource package's colour table) ──
inline const QString RS_BANNER = QStringLiteral("Banner");
inline const QString RS_TEXTOBLANCO = QStringLiteral("TextoBlanco");
inline const QString RS_FONDO = QStringLiteral("Fondo");
inline const QString RS_GRADIENTECOLOR2 = QStringLiteral("GradienteColor2");
inline const QString RS_GRADIENTECOLOR1 = QStringLiteral("GradienteColor1");
inline const QString RS_TEXTOSUBTITULOS = QStringLiteral("TextoSubtitulos");
inline const QString RS_COLORTEXTO = QStringLiteral("ColorTexto");
inline const QString RS_GRADIENTEBOTON1 = QStringLiteral("GradienteBoton1");
inline const QString RS_GRADIENTEBOTON2 = QStringLiteral("GradienteBoton2");
inline const QString RS_BARMENU = QStringLiteral("BarMenu");
inline const QString RS_SEPARADOR = QStringLiteral("Separador");
inline const QString RS_CALLOUT = QStringLiteral("CallOut");
inline const QString RS_SECCION = QStringLiteral("Seccion");
inline const QString RS_ROJO = QStringLiteral("Rojo");
inline const QString RS_NEGRO = QStringLiteral("Negro");
inline const QString RS_BLANCO = QStringLiteral("Blanco");
inline const QString RS_BANNERGRADIENTE = QStringLiteral("BannerGradiente");
inline const QString RS_BOTONSELECCIONADO = QStringLiteral("BotonSeleccionado");
inline const QString RS_BARRAPERIODO = QStringLiteral("BarraPeriodo");
inline const QString RS_TEXTOMENU = QStringLiteral("TextoMenu");
inline const QString RS_TEXTOMENULATERAL = QStringLiteral("TextoMenuLateral");
inline const QString RS_TEXTOMENULATERALSELECCIONADO = QStringLiteral("TextoMenuLateralSeleccionado");
inline const QString RS_ENCABEZADOGRID = QStringLiteral("EncabezadoGrid");
inline const QString RS_TEXTOAZUL = QStringLiteral("TextoAzul");
inline const QString RS_TEXTONARANJA = QStringLiteral("TextoNaranja");
inline const QString RS_TEXTOTITULO = QStringLiteral("TextoTitulo");
inline const QString RS_TEXTOSECCION = QStringLiteral("TextoSeccion");
inline const QString RS_TEXTOURL = QStringLiteral("TextoURL");

// ── Company configuration ──
inline const QString CONFIRMA_ELIMINAR_EMPRESA = QStringLiteral("¿Desea eliminar la empresa?");
// Followed by the reason.
inline const QString ERR_ARCHIVO_ELIMINACION = QStringLiteral(
    "No se pudo guardar la copia de la empresa antes de eliminarla; la empresa no se eliminó.\n");
inline const QString ERR_FOLIO_INICIAL_NO_VALIDO = QStringLiteral(
    "El folio inicial debe ser un número menor a 2147483648.");

// ── Updates: texts of the update check, the Updater and its worker ──
// Update folder below the program folder, and the programs by name.
inline const QString UPDATE_PATH = QStringLiteral("Update");
inline const QString UPDATER_EXE = QStringLiteral("Updater");
inline const QString TABULO_EXE = QStringLiteral("Tabulo");
inline const QString MSG_ACTUALIZA_CONFIRMA = QStringLiteral(
    "Es recomendable realizar un respaldo de su información antes de iniciar este proceso.\n\r ¿Desea actualizar a la "
    "versión mas reciente?");
inline const QString MSG_ACTUALIZA_FINALIZADO = QStringLiteral("Proceso finalizado.");
inline const QString ERR_ACTUALIZA_LISTA = QStringLiteral("No se pudo obtener la lista de versiones: %1");
inline const QString ERR_ACTUALIZA_SIN_VERSION = QStringLiteral("La lista de versiones no contiene ninguna versión.");
inline const QString ERR_ACTUALIZA_VERSION = QStringLiteral("La versión ofrecida no es válida: \"%1\".");
inline const QString ERR_ACTUALIZA_DIRECCION = QStringLiteral(
    "La dirección de las actualizaciones debe usar HTTPS: \"%1\".");
inline const QString ERR_ACTUALIZA_DESCARGA = QStringLiteral("No se pudo descargar la actualización: %1");
inline const QString ERR_ACTUALIZA_ARCHIVO = QStringLiteral(
    "El archivo descargado no es un archivo de actualización válido.");
inline const QString ERR_ACTUALIZA_CONTRASENA = QStringLiteral(
    "No se pudo abrir el archivo de actualización: la contraseña no es correcta.");
inline const QString ERR_ACTUALIZA_DANADO = QStringLiteral(
    "El archivo de actualización está dañado: no se pudo leer \"%1\".");
inline const QString ERR_ACTUALIZA_ENTRADA = QStringLiteral(
    "El archivo de actualización se rechazó: la entrada \"%1\" sale de la carpeta del programa.");
inline const QString ERR_ACTUALIZA_INICIO = QStringLiteral(
    "No se pudo iniciar el actualizador (%1). Tabulo se cerrará sin actualizarse.");
inline const QString ERR_ACTUALIZA_ESCRITURA = QStringLiteral("No se pudo escribir %1 al actualizar.");
inline const QString ERR_ACTUALIZA_INCOMPLETA = QStringLiteral(
    "La actualización quedó incompleta: no se pudo reemplazar %1.");
inline const QString ERR_ACTUALIZA_EN_USO = QStringLiteral(
    "No se puede actualizar mientras Tabulo o una importación de XML usan esta carpeta del programa. Ciérrelos "
    "primero e intente de nuevo; no se cambió nada.");
inline const QString ERR_ACTUALIZA_SIN_FIRMA = QStringLiteral(
    "La actualización se rechazó: no se pudo obtener su firma (%1).");
inline const QString ERR_ACTUALIZA_FIRMA = QStringLiteral(
    "La actualización se rechazó: su firma no es válida; el archivo no es del editor o fue alterado.");
inline const QString ERR_ACTUALIZA_LLAVE = QStringLiteral(
    "La llave pública de las actualizaciones (actualizacion/llavePublica en Tabulo.ini) no es válida; no se "
    "instaló nada.");
inline const QString ERR_ACTUALIZA_SIN_CIFRAR = QStringLiteral(
    "La actualización se rechazó: la entrada \"%1\" no está cifrada.");
inline const QString ERR_ACTUALIZA_REPETIDA = QStringLiteral(
    "La actualización se rechazó: la entrada \"%1\" aparece más de una vez.");
inline const QString ERR_ACTUALIZA_TAMANO = QStringLiteral(
    "La actualización se rechazó: \"%1\" pasa del tamaño máximo de %2 MiB.");
inline const QString ERR_ACTUALIZA_TAMANO_TOTAL = QStringLiteral(
    "La actualización se rechazó: su contenido pasa del tamaño máximo de %1 MiB.");
inline const QString ERR_ACTUALIZA_ESPACIO = QStringLiteral(
    "No hay espacio suficiente en %1: se necesitan %2 MiB y quedan %3 MiB libres.");
// Reasons of a failed download, after ERR_ACTUALIZA_DESCARGA.
inline const QString ERR_DESCARGA_MAXIMO = QStringLiteral(
    "el archivo pasa del tamaño máximo de %1 MiB (actualizacion/tamanoMaximoMiB)");
inline const QString ERR_DESCARGA_ANUNCIADO = QStringLiteral("el servidor envió más de los %1 bytes que anunció");
// Why a request to a server failed, in words; the library's own text follows
// as the technical detail.
inline const QString ERR_RED_CONEXION = QStringLiteral("no se pudo conectar con el servidor o la conexión se cortó");
inline const QString ERR_RED_HTTP = QStringLiteral("el servidor respondió con el error HTTP %1");
inline const QString ERR_RED_RESPUESTA = QStringLiteral("la respuesta del servidor no es válida");
// What follows a message that says what failed (Formato::conDetalle).
inline const QString DETALLE_TECNICO = QStringLiteral("Detalle técnico: %1");
// Logged at start when Qt's Spanish texts are missing.
inline const QString ERR_TRADUCCIONES = QStringLiteral(
    "No se encontraron las traducciones de Qt al español (qtbase_es.qm) en %1; instale el paquete "
    "qt6-translations-l10n.");
// A replacement cut short that could not be undone; followed by one of the two reasons.
inline const QString ERR_ACTUALIZA_A_MEDIAS = QStringLiteral(
    "La carpeta del programa quedó a medio actualizar y no se pudo restaurar: %1. Tabulo no puede iniciar así; "
    "vuelva a ejecutar el actualizador o reinstale el programa.");
inline const QString ERR_RESTAURA_ARCHIVO = QStringLiteral("no se pudo restaurar %1");
inline const QString ERR_RESTAURA_REGISTRO = QStringLiteral("el registro %1 no se puede leer");

} // namespace Constantes
