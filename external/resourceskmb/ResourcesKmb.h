#pragma once
#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>

// The installation's resource library. Every result is a new value the caller
// owns.

// Base address of the update files, ending so that a file name can be
// appended directly (the setting, with a "/" added when missing).
QString getUpdatePath();
// File name of the version list.
QString getUpdateName();
// The three-letter system code.
QString getSistema();
// The Ed25519 public key (its 32 raw bytes) that checks the signature of
// every update archive; its private half signs releases and is kept by the
// publisher, never in this build.
QByteArray getUpdatePublicKey();
// Colour dictionary, key → ARGB; holds at least "Banner", "BannerGradiente",
// "TextoBlanco" and "TextoSubtitulos".
QHash<QString, quint32> getColores();
// A new read-only stream over the named picture file ("LogoBanner",
// "bandera"; letter case ignored); null for an unknown name.
std::unique_ptr<QIODevice> getImage(const QString &nombre);
