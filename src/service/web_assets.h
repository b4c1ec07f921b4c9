#pragma once

#include <QByteArray>

#include "service/web_reading.h"

namespace co2 {

enum class PageLanguage;

// The live page, its texts in the language given and the present filled
// in (escaped), so that it reads even before its script runs.
QByteArray PageHtml(PageLanguage language, const WebReading& reading);
// The page's script: the event stream, the chart (drawn as SVG by the
// script itself: no library, nothing from another host), the span buttons.
QByteArray PageScript();
// Its style: a layout that fits a phone, dark when the browser is.
QByteArray PageStyle();

}  // namespace co2
