#pragma once

#include <QLabel>

// A hyperlink box: shows a text and opens its address in the default browser when clicked. Only web
// addresses (http:// or https://) are opened; any other text is shown and otherwise ignored, so a
// setting cannot make a click start a program or open a local file.
class HyperlinkBox final : public QLabel
{
    Q_OBJECT

public:
    explicit HyperlinkBox(QWidget* parent = nullptr);

    // The text shown and the address a click opens.
    void setLink(const QString& text, const QString& address);
    QString address() const { return m_address; }

    static bool isWebAddress(const QString& address);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openAddress() const;

    QString m_address;
    bool m_pressed = false;
};
