/*
 * Archives and deactivates a company. escribeArchivo collects every regular file of the company
 * folder into <RFC>.zip inside that same folder. Each entry is named <DB_PATH>/<RFC>/<relative
 * path> and is encrypted with AES-128 under the given password. desactiva first runs autoriza,
 * which needs an administrator and the user's own password. It then marks the company, the user
 * and their link inactive in one transaction and disables the company in the local registry,
 * keeping both databases in agreement. The caller's objects change only after the commit succeeds.
 */
#include "EliminaEmpresa.h"

#include "ConexionSesion.h"
#include "ConfiguraEmpresa.h"
#include "Constantes.h"
#include "Errores.h"
#include "FicheralLocalFrm.h"
#include "Signer.h"
#include "Usuario.h"
#include "Validaciones.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

using namespace Constantes;

namespace {

// Deleter for the unique_ptr: zip_discard drops the archive without writing its pending changes,
// so any throw before zip_close ends with no archive written by this call.
struct DescartaZip {
    void operator()(zip_t *z) const { zip_discard(z); }
};

// Text of the archive's last error, appended to the messages below.
QString errorDe(zip_t *z)
{
    return QString::fromUtf8(zip_strerror(z));
}

// Regular files below `carpeta`, relative to `raiz`; folders reached through
// a link are not entered and links are not followed.
void reune(const QDir &raiz, const QString &carpeta, const QString &excluido, QStringList &archivos)
{
    // Hidden and system entries are listed too, so nothing in the folder is left out; the
    // QDir::Name sort fixes the order of the entries in the archive.
    const QFileInfoList entradas = QDir(carpeta).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &e : entradas) {
        if (e.isSymLink())
            continue;
        // Each recursion keeps paths relative to raiz, so <carpeta>/sub/a.dat becomes sub/a.dat;
        // excluido is compared by absolute path, which keeps the archive being written out of its
        // own file list.
        if (e.isDir())
            reune(raiz, e.filePath(), excluido, archivos);
        else if (e.isFile() && e.absoluteFilePath() != excluido)
            archivos << raiz.relativeFilePath(e.absoluteFilePath());
    }
}

} // namespace

namespace EliminaEmpresa {

QString rutaArchivo(const QString &carpetaPrograma, const QString &rfc)
{
    return carpetaPrograma + DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/') + rfc + QStringLiteral(".zip");
}

void escribeArchivo(const QString &carpetaPrograma, const QString &rfc, const QString &password)
{
    // The RFC is checked before it is joined into any path.
    if (!esRfcValido(rfc))
        throw TError(QStringLiteral("RFC no válido: ") + rfc);
    const QString carpeta = carpetaPrograma + DB_PATH + QLatin1Char('/') + rfc;
    if (!QFileInfo(carpeta).isDir())
        throw TError(QStringLiteral("No existe la carpeta de la empresa ") + carpeta);
    if (!zip_encryption_method_supported(ZIP_EM_AES_128, 1))
        throw TError(QStringLiteral("La biblioteca ZIP no puede cifrar con AES-128."));
    // Absolute, because reune compares absolute paths when it skips this file.
    const QString destino = QFileInfo(rutaArchivo(carpetaPrograma, rfc)).absoluteFilePath();

    QStringList archivos;
    const QDir raiz(carpeta);
    reune(raiz, raiz.absolutePath(), destino, archivos);

    // zip_open fills codigo on failure; with no archive to ask, it is turned into text through a
    // zip_error_t.
    int codigo = 0;
    std::unique_ptr<zip_t, DescartaZip> z(
        zip_open(QFile::encodeName(destino).constData(), ZIP_CREATE | ZIP_TRUNCATE, &codigo));
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, codigo);
        const QString texto = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw TError(QStringLiteral("No se pudo crear ") + destino + QStringLiteral(": ") + texto);
    }
    // One key, the UTF-8 bytes of the password, encrypts every entry.
    const QByteArray clave = password.toUtf8();
    const QString prefijo = DB_PATH + QLatin1Char('/') + rfc + QLatin1Char('/');
    for (const QString &relativa : std::as_const(archivos)) {
        const QByteArray origen = QFile::encodeName(raiz.absoluteFilePath(relativa));
        // Offset 0 and length -1 take the whole file.
        zip_source_t *fuente = zip_source_file(z.get(), origen.constData(), 0, -1);
        if (!fuente)
            throw TError(QStringLiteral("No se pudo leer ") + relativa + QStringLiteral(": ") + errorDe(z.get()));
        const QByteArray nombre = (prefijo + relativa).toUtf8();
        const zip_int64_t indice = zip_file_add(z.get(), nombre.constData(), fuente, ZIP_FL_ENC_UTF_8);
        // The add failed, so the archive did not take the source and it must be freed here; after
        // a successful add the archive owns it.
        if (indice < 0) {
            zip_source_free(fuente);
            throw TError(QStringLiteral("No se pudo agregar ") + relativa + QStringLiteral(": ") + errorDe(z.get()));
        }
        if (zip_file_set_encryption(z.get(), zip_uint64_t(indice), ZIP_EM_AES_128, clave.constData()) != 0)
            throw TError(QStringLiteral("No se pudo cifrar ") + relativa + QStringLiteral(": ") + errorDe(z.get()));
    }
    // On failure z is still owned by the unique_ptr, so the deleter discards it when the exception
    // leaves the function.
    if (zip_close(z.get()) != 0)
        throw TError(QStringLiteral("No se pudo escribir ") + destino + QStringLiteral(": ") + errorDe(z.get()));
    z.release(); // zip_close freed it
}

void autoriza(const TUsuario &usuario, const QString &password, TConexionSesion &conexion)
{
    // The administrator check comes before the password is even looked at.
    ConfiguraEmpresa::exigeAdministrador();
    const QString email = usuario.getEmail();
    // The stored password is compared through the digest Signer derives from the email and the
    // typed password.
    if (!TUsuario::verificaContraseña(email, Signer().digestoPassword(email, password), conexion))
        throw TError(ERR_ELIMINAR_CONTRASENA);
}

void desactiva(TNegocio &negocio, TUsuario &usuario, TUsuarionegocio &enlace, const QString &password,
               TConexionSesion &conexion, TFicheralLocalFrm &registro)
{
    autoriza(usuario, password, conexion);
    // A company without fiscal data yields an empty RFC, and that empty RFC is what the registry
    // is then asked to disable.
    const auto rfc = negocio.getDatosfiscales() ? negocio.getDatosfiscales()->getRfc() : QString();
    // Copies: the session keeps its values until everything is written.
    TNegocio negocioInactivo = negocio;
    TUsuario usuarioInactivo = usuario;
    TUsuarionegocio enlaceInactivo = enlace;
    // Every throw below happens before commit, so none of the three writes is committed then.
    TTransaccion transaccion(conexion);
    if (!transaccion.activa())
        throw TError(QStringLiteral("No se pudo iniciar la transacción: ") + conexion.ultimoError());
    negocioInactivo.setStatus(TNegocio::ESTATUS_INACTIVO);
    auto n = TNegocio::saveOrUpdate(negocioInactivo, conexion);
    if (!n)
        throw TError(QStringLiteral("No se pudo desactivar la empresa: ") + conexion.ultimoError());
    usuarioInactivo.setStatus(TUsuario::ESTATUS_INACTIVO);
    auto u = TUsuario::saveOrUpdate(usuarioInactivo, conexion);
    if (!u)
        throw TError(QStringLiteral("No se pudo desactivar el usuario: ") + conexion.ultimoError());
    enlaceInactivo.setStatus(1);
    auto e = TUsuarionegocio::saveOrUpdate(enlaceInactivo, conexion);
    if (!e)
        throw TError(QStringLiteral("No se pudo desactivar el acceso a la empresa: ") + conexion.ultimoError());
    // The registry is another database: written before the commit, and put
    // back if the commit fails, so that both say the same.
    if (!registro.deshabilitaEstatusEmpresa(rfc))
        throw TError(QStringLiteral("No se pudo desactivar la empresa en el registro de empresas de este equipo."));
    if (!transaccion.commit()) {
        // The message is read before the registry is touched, so the user sees the commit's own
        // error.
        const QString error = conexion.ultimoError();
        registro.habilitaEstatusEmpresa(rfc);
        throw TError(QStringLiteral("No se pudo desactivar la empresa: ") + error);
    }
    // The caller's objects take the values saveOrUpdate returned only now; on any throw above they
    // keep their original values.
    negocio = *n;
    usuario = *u;
    enlace = *e;
}

} // namespace EliminaEmpresa
