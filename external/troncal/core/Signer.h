#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

// Cryptography of the system. One shared instance (Signer()), created on first use.
class TSigner
{
public:
    // Reversible, deterministic and authenticated (AES-256-SIV with the
    // installation's key): the same text always gives the same cipher text,
    // and a cipher text that was altered decrypts to the empty text.
    QString crypt(const QString &texto) const;
    QString decrypt(const QString &cifrado) const;

    // Digest text of the manifest address (SHA-256, lower-case hex).
    QString hash(const QString &texto) const;

    // One-way password digest stored for user accounts: PBKDF2-HMAC-SHA256 of
    // the password, salted with the e-mail and USR_PASS.
    QString digestoPassword(const QString &email, const QString &password) const;

    // Password-recovery key: the e-mail with an expiry, signed with the
    // installation's secret over `vinculo` too (the account's current password
    // digest), which the key does not carry: once the password changes, the
    // key no longer reads. Reading a forged, altered, expired or unbound key
    // gives "".
    QString claveRecuperacion(const QString &email, const QString &vinculo,
                              const QDateTime &ahora = QDateTime::currentDateTimeUtc()) const;
    QString getUsuarioFromClaveRecuperacion(const QString &clave, const QString &vinculo,
                                            const QDateTime &ahora = QDateTime::currentDateTimeUtc()) const;

    // Sends the password-recovery mail (HTML) through the SMTP relay
    // `servidor` (port from the settings) with the relay account, when one is
    // given. STARTTLS is used when the relay offers it, and required when
    // `exigeTls`. False (and logged, without the credential) on failure.
    bool sendPassMail(const QString &servidor, const QString &destinatario, const QString &cuenta,
                      const QString &credencial, const QString &remitente, const QString &html, bool exigeTls) const;

    // Seal certificates and their keys (see Certificados.h).
    // Details of a certificate keyed by the CERT_… names; empty when the file
    // is not a certificate.
    QHash<QString, QString> getInformacionCertificado(const QString &cerFile) const;
    // Whether the password opens the encrypted private key.
    bool verificaClave(const QString &keyFile, const QString &password) const;
    // Whether the certificate and the private key belong together.
    bool getRelacion(const QString &cerFile, const QString &keyFile, const QString &password) const;

private:
    QByteArray llave() const;
};

TSigner &Signer();
