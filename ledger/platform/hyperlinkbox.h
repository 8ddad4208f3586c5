#pragma once

#include <QLabel>

// A hyperlink box: shows an address and opens it in the default browser when clicked. Only web
// addresses (http:// or https://) are opened; any other text is shown and otherwise ignored, so a
// setting cannot make a click start a program or open a local file.
class HyperlinkBox final : public QLabel
{
    Q_OBJECT

public:
    explicit HyperlinkBox(QWidget* parent = nullptr);

    void setAddress(const QString& address);
    QString address() const { return text(); }

    static bool isWebAddress(const QString& address);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openAddress() const;

    bool m_pressed = false;
};
