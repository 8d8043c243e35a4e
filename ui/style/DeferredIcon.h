#pragma once

#include <QIcon>
#include <functional>

// An icon that is made when it is first drawn or measured. Some of Qt's own icons (the toolbar's
// overflow arrow) decode a whole set of images when they are made, for a button that most runs
// never show.
QIcon deferredIcon(std::function<QIcon()> make);
