/*
 * Pins the German sentences that errorDescription() gives for error codes and exceptions. The
 * first test runs a table of errno values, some with different drive kinds, through two error
 * categories. The second passes exceptions and a code from a foreign category. Together they fix
 * the order of preference: a known system error gets its own sentence, and other texts are passed
 * on.
 */
#include "platform/ErrorDescription.h"

#include <cerrno>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using platform::DriveKind;

// Builds the code in the generic category, whose values are errno numbers on every platform.
std::error_code errnoCode(int value) {
    return {value, std::generic_category()};
}

// The drive kind matters for ENOTCONN: a network drive "antwortet nicht", while a local or unknown
// one is "nicht mehr erreichbar". ETIMEDOUT speaks of a network drive even when the kind is
// unknown.
TEST(ErrorDescription, NamesTheCommonSystemErrorsInGerman) {
    struct Case {
        int error;
        DriveKind drive;
        const char* text;
    };
    const Case cases[] = {
        {ENOTCONN, DriveKind::network, "Das Netzlaufwerk antwortet nicht."},
        // A FUSE drive whose daemon died, or a disk that was pulled, is no share.
        {ENOTCONN, DriveKind::local, "Das Laufwerk ist nicht mehr erreichbar."},
        {ENOTCONN, DriveKind::unknown, "Das Laufwerk ist nicht mehr erreichbar."},
        {ENODEV, DriveKind::local, "Das Laufwerk ist nicht mehr erreichbar."},
        {ENXIO, DriveKind::unknown, "Das Laufwerk ist nicht mehr erreichbar."},
        {ETIMEDOUT, DriveKind::unknown, "Das Netzlaufwerk antwortet nicht."},
        {EHOSTDOWN, DriveKind::network, "Das Netzlaufwerk antwortet nicht."},
        {ESTALE, DriveKind::network, "Die Verbindung zum Netzlaufwerk ist veraltet."},
        {EIO, DriveKind::local, "Ein- oder Ausgabefehler."},
        {ENOSPC, DriveKind::local, "Auf dem Volume ist nicht genug Platz."},
        {EDQUOT, DriveKind::network, "Das Speicherkontingent ist erschöpft."},
        {EFBIG, DriveKind::local, "Die Datei ist für dieses Laufwerk zu groß."},
        {EROFS, DriveKind::local, "Das Volume ist schreibgeschützt."},
        {EACCES, DriveKind::network, "Keine Berechtigung."},
        {EPERM, DriveKind::local, "Der Vorgang ist nicht erlaubt."},
        {ENOENT, DriveKind::unknown, "Die Datei oder der Ordner existiert nicht."},
        {ENAMETOOLONG, DriveKind::local, "Der Dateiname ist zu lang."},
        {EEXIST, DriveKind::local, "Am Ziel liegt bereits eine Datei."},
        {ENOTEMPTY, DriveKind::local, "Der Ordner ist nicht leer."},
        {EXDEV, DriveKind::local, "Ziel und Quelle liegen auf verschiedenen Volumes."},
        {EBUSY, DriveKind::local, "Die Datei wird gerade benutzt."},
        {EOPNOTSUPP, DriveKind::local, "Das Laufwerk unterstützt diesen Vorgang nicht."},
        {ELOOP, DriveKind::local, "Der Pfad enthält zu viele symbolische Verknüpfungen."},
        // Without a text of its own the system's words stay, behind a German lead.
        {EDOM, DriveKind::local, "Systemfehler 33 (Numerical argument out of domain)."},
    };
    for (const Case& c : cases) {
        // Names the failing errno value, since many rows differ in little else.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(platform::errorDescription(errnoCode(c.error), c.drive), c.text);
        // On Linux the system category uses the same errno numbers. Codes from the standard
        // library and codes built by the program may arrive in either category and must read the
        // same.
        EXPECT_EQ(platform::errorDescription(std::error_code(c.error, std::system_category()), c.drive),
                  c.text);
    }
}

TEST(ErrorDescription, DescribesAnExceptionByItsSystemErrorAndTheProgramsOwnTextsAsTheyStand) {
    // The what() text of a filesystem_error also contains the operation and the path. The
    // description comes from code() alone, so neither "open" nor the file name appears in it.
    EXPECT_EQ(platform::errorDescription(
                  std::filesystem::filesystem_error("open", "/media/x/Film.mkv", errnoCode(ENOTCONN)),
                  DriveKind::local),
              "Das Laufwerk ist nicht mehr erreichbar.");
    // The prefix "posix_spawn" is dropped in the same way.
    EXPECT_EQ(platform::errorDescription(std::system_error(errnoCode(ENOENT), "posix_spawn")),
              "Die Datei oder der Ordner existiert nicht.");
    // An exception without an error code has only its what() text, which is returned unchanged.
    EXPECT_EQ(platform::errorDescription(std::runtime_error("Ein deutscher Satz.")), "Ein deutscher Satz.");
    // The number of this code belongs to the future category and must not be looked up as an errno
    // value. The category's own message is used, closed with a full stop.
    EXPECT_EQ(platform::errorDescription(std::make_error_code(std::future_errc::broken_promise)),
              std::make_error_code(std::future_errc::broken_promise).message() + ".");
}

} // namespace
