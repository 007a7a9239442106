#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

// Settings of the installation: what the program once carried built in
// (passwords, keys, service addresses). They are read from Tabulo.ini in the
// program folder; a missing file or key means the default below.
enum class Ajuste {
    DbUsuarioAdmin, // administrator account of the embedded databases
    DbPasswordAdmin,
    SmtpServidor, // relay for the password-recovery mail
    SmtpPuerto,
    SmtpCuenta,
    SmtpCredencial,
    RespaldoPassword,       // backup archives (*.tolvak33)
    EmpresaBorradaPassword, // archive written when a company is deleted
    UpdatePassword,         // update archives
    WsUsuario,              // stamping-service account
    WsPassword,
    WsDireccion,
    CifradoClave,                    // key of TSigner::crypt / decrypt
    DigestoIteraciones,              // PBKDF2 iterations of the password digest
    RecuperacionVigenciaMinutos,     // lifetime of a password-recovery key
    SecretoRecuperacion,             // per-installation HMAC secret, generated on first use
    ImportacionTamanoMaximoKiB,      // larger XML files are refused by the import
    WsTiempoLimiteSegundos,          // a stamping-service call that takes longer fails
    WsPermiteHttp,                   // whether the service address may use plain HTTP
    ActualizacionDireccion,          // base address of the published update files
    ActualizacionLista,              // file name of the version list
    ActualizacionPermiteHttp,        // whether the update address may use plain HTTP
    WsTamanoMaximoMiB,               // a larger stamping-service answer is aborted
    WsCompraDireccion,               // the provider's page where stamp credits are bought; empty: none
    ActualizacionTamanoMaximoMiB,    // a larger update archive is refused
    ActualizacionLlavePublica,       // Ed25519 key that signs updates (base64); empty: the resource library's
    RespaldoAutomatico,              // automatic company backup: "nunca", "salida" (each logout) or "diario"
    RespaldoCarpeta,                 // its folder; a relative one lies below the program folder
    RespaldoConservar,               // how many of them are kept per company
    SatConsultaDireccion,            // the SAT's CFDI status service (ConsultaCFDIService)
    SatConsultaPausaMs,              // reports: pause between two status requests, so the SAT is not flooded
    SatConsultaTiempoLimiteSegundos, // reports: a status request that takes longer fails
};

class TSettings
{
public:
    // Folder that holds Tabulo.ini; by default the folder of the executable.
    static void setCarpeta(const QString &carpeta);
    static QString carpeta();
    static QString archivo();

    static QString clave(Ajuste a);
    static QVariant porDefecto(Ajuste a);
    static bool esSecreto(Ajuste a);

    static QVariant valor(Ajuste a);
    static QString texto(Ajuste a) { return valor(a).toString(); }
    static int entero(Ajuste a) { return valor(a).toInt(); }

    // Writes a value to the settings file (tests, and the generated secret).
    static void guarda(Ajuste a, const QVariant &v);

    // The recovery secret; created at random and stored on first use.
    static QByteArray secretoRecuperacion();
};
