#include "ui/shell/QtGermanTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

QtGermanTexts::QtGermanTexts(QCoreApplication& application) {
    // Without the translation package Qt stays English; nothing else depends on it.
    loaded_ = translator_.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded_) {
        application.installTranslator(&translator_);
    }
}
