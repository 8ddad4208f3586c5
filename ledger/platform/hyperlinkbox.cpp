#include "hyperlinkbox.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

HyperlinkBox::HyperlinkBox(QWidget* parent) : QLabel(parent)
{
    // The address is shown as plain text: a setting is never interpreted as markup.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // The skin colours links through this property; the underline also holds without a skin.
    setProperty("hyperlink", true);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
}

void HyperlinkBox::setLink(const QString& text, const QString& address)
{
    setText(text);
    setToolTip(address);
    m_address = address;
}

bool HyperlinkBox::isWebAddress(const QString& address)
{
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty();
}

void HyperlinkBox::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void HyperlinkBox::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release on the box, as with a button.
    const bool clicked =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (clicked)
        openAddress();
}

void HyperlinkBox::openAddress() const
{
    if (isWebAddress(address()))
        QDesktopServices::openUrl(QUrl(address()));
}
