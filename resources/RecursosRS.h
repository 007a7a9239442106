#pragma once
#include <QHash>
#include <QIODevice>
#include <QObject>
#include <QString>

// The package's getters without a window, so that programs without an
// application object of widgets reach them: found by name at run time like
// TResourcesRS, which answers through this class. Every item, colour and text
// of the package is written here only.
class TRecursosRS : public QObject
{
    Q_OBJECT
public:
    explicit TRecursosRS(QObject *parent = nullptr);

    // A new read-only stream over the named item (letter case ignored); the
    // caller owns it. Raises EResNotFound for an unknown name.
    Q_INVOKABLE QIODevice *getResource(const QString &nombreRS) const;
    Q_INVOKABLE QString getSistema() const;
    // A new colour dictionary: key → ARGB.
    Q_INVOKABLE QHash<QString, quint32> getListaColores() const;
    Q_INVOKABLE QString getURLCartaManifiesto() const;
    Q_INVOKABLE QString getTokenCartaManifiesto() const;
    Q_INVOKABLE QString getMarcaMail() const;
    Q_INVOKABLE QString getMailHTML() const;
};
