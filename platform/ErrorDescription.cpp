/*
 * Turns an error code or an exception into a German sentence for the user. The overload for
 * exceptions looks for a std::system_error and hands its code to the overload for codes, which
 * asks the table in germanText first and falls back to the number and the system's wording. The
 * functions share no state, so they can be called in any order. A caller can ask
 * descriptionDependsOnDrive beforehand and classify the volume only when the answer matters.
 */
#include "platform/ErrorDescription.h"

#include <cerrno>
#include <string>

namespace platform {
namespace {

// On Linux both categories carry errno values, so their numbers may be compared with the E
// constants. In another category the same number can mean something else.
bool isSystemCode(const std::error_code& code) {
    return code.category() == std::generic_category() || code.category() == std::system_category();
}

const char* germanText(int error, DriveKind drive) {
    switch (error) {
    case ENOENT: return "Die Datei oder der Ordner existiert nicht.";
    case EEXIST: return "Am Ziel liegt bereits eine Datei.";
    case EACCES: return "Keine Berechtigung.";
    case EPERM: return "Der Vorgang ist nicht erlaubt.";
    case ENOSPC: return "Auf dem Volume ist nicht genug Platz.";
    case EDQUOT: return "Das Speicherkontingent ist erschöpft.";
    case EFBIG: return "Die Datei ist für dieses Laufwerk zu groß.";
    case EROFS: return "Das Volume ist schreibgeschützt.";
    case EIO: return "Ein- oder Ausgabefehler.";
    case ENOTDIR: return "Ein Teil des Pfads ist kein Ordner.";
    case EISDIR: return "Das Ziel ist ein Ordner.";
    case ENOTEMPTY: return "Der Ordner ist nicht leer.";
    case EBUSY:
    case ETXTBSY: return "Die Datei wird gerade benutzt.";
    case ENAMETOOLONG: return "Der Dateiname ist zu lang.";
    case EINVAL: return "Der Name oder der Vorgang ist auf diesem Laufwerk nicht zulässig.";
    case ELOOP: return "Der Pfad enthält zu viele symbolische Verknüpfungen.";
    case EXDEV: return "Ziel und Quelle liegen auf verschiedenen Volumes.";
    case EOPNOTSUPP:
    case ENOSYS: return "Das Laufwerk unterstützt diesen Vorgang nicht.";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien.";
    case ENOMEM: return "Nicht genug Arbeitsspeicher.";
    case EAGAIN: return "Der Vorgang ist gerade nicht möglich.";
    case ECANCELED: return "Der Vorgang wurde abgebrochen.";
    case ENODEV:
    case ENXIO: return "Das Laufwerk ist nicht mehr erreichbar.";
    // The one case that reads `drive`; descriptionDependsOnDrive has to name the same code. An
    // unknown drive gets the same words as a local one.
    case ENOTCONN:
        return drive == DriveKind::network ? "Das Netzlaufwerk antwortet nicht."
                                           : "Das Laufwerk ist nicht mehr erreichbar.";
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED: return "Das Netzlaufwerk antwortet nicht.";
    case ESTALE: return "Die Verbindung zum Netzlaufwerk ist veraltet.";
    // Tells errorDescription to build the "Systemfehler" sentence with the number instead.
    default: return nullptr;
    }
}

} // namespace

std::string errorDescription(const std::error_code& code, DriveKind drive) {
    if (isSystemCode(code)) {
        if (const char* text = germanText(code.value(), drive)) {
            return text;
        }
        return "Systemfehler " + std::to_string(code.value()) + " (" + code.message() + ").";
    }
    // A number from a foreign category must not reach the errno table, so its own message is used.
    return code.message() + ".";
}

bool descriptionDependsOnDrive(const std::error_code& code) {
    return isSystemCode(code) && code.value() == ENOTCONN;
}

std::string errorDescription(const std::exception& error, DriveKind drive) {
    // filesystem_error derives from system_error.
    if (const auto* systemError = dynamic_cast<const std::system_error*>(&error)) {
        return errorDescription(systemError->code(), drive);
    }
    // No code to look up: the text goes out as it is, without an added full stop.
    return error.what();
}

} // namespace platform
