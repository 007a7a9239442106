#pragma once
#include "RecursosRS.h"

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QWidget>

// Carrier of the package's methods, found by name at run time; never shown.
// It answers through TRecursosRS, which holds every item and text, and which
// the programs without windows call instead.
class TResourcesRS : public QWidget
{
    Q_OBJECT
public:
    explicit TResourcesRS(QWidget *parent = nullptr);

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

private:
    TRecursosRS m_recursos;
};
