#pragma once
#include <QLabel>

// A text that acts on a click, the way the program's panels talk to each
// other: the one who calls sets the text to an action and then "clicks" it
// with itself (or another object) as sender. A mouse click on the control
// does the same with the control as sender.
class TTexto : public QLabel
{
    Q_OBJECT
public:
    explicit TTexto(QWidget *parent = nullptr);
    explicit TTexto(const QString &texto, QWidget *parent = nullptr);

    // A panel's text is a message to it, not something to show.
    void setTextoVisible(bool visible);

    // Runs the click handlers now, on this thread.
    Q_INVOKABLE void click(QObject *emisor);

signals:
    void clic(QObject *emisor);

protected:
    void mouseReleaseEvent(QMouseEvent *evento) override;
    void paintEvent(QPaintEvent *evento) override;

private:
    bool m_textoVisible = true;
};
