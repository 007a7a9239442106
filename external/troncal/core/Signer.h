#pragma once
#include <QByteArray>
#include <QDateTime>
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
    // installation's secret. Reading a forged, altered or expired key gives "".
    QString claveRecuperacion(const QString &email, const QDateTime &ahora = QDateTime::currentDateTimeUtc()) const;
    QString getUsuarioFromClaveRecuperacion(const QString &clave,
                                            const QDateTime &ahora = QDateTime::currentDateTimeUtc()) const;

private:
    QByteArray llave() const;
};

TSigner &Signer();
