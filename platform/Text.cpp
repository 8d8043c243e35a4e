/*
 * Converts UTF-8 to ICU's UTF-16 strings, lets ICU do the case, normalisation, naming or ordering
 * work, and converts back. The normalisers are shared by all threads, while each thread has its
 * own collator, used both for comparing and for sort keys. When ICU cannot supply or run one of
 * these, the functions fall back to the unchanged text or to byte order instead of reporting an
 * error. The last few functions work on the bytes directly.
 */
#include "platform/Text.h"

#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace platform {
namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU replaces ill-formed sequences with U+FFFD here, which is all that validUtf8() needs from its
// round trip.
icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Collators are cheap to use but not to create; one per thread avoids sharing mutable state.
icu::Collator* finderCollator() {
    // A failed creation is remembered too: the thread then keeps a null collator and its callers
    // go by bytes from then on.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("de"), status));
        if (U_FAILURE(status) || !c) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength compares base letters and accents but not case. Numeric collation
        // reads a run of digits as one number, so "Folge 2" comes before "Folge 10".
        c->setStrength(icu::Collator::SECONDARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return c;
    }();
    return collator.get();
}

// The instance belongs to ICU and must not be deleted; the same holds for the decomposer.
const icu::Normalizer2* composer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_FAILURE(status) ? nullptr : n;
}

const icu::Normalizer2* decomposer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return U_FAILURE(status) ? nullptr : n;
}

// False when there is no normaliser or it fails: the caller keeps the text as it is.
bool normalized(const icu::Normalizer2* normalizer, const icu::UnicodeString& text, icu::UnicodeString& out) {
    if (normalizer == nullptr) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    out = normalizer->normalize(text, status);
    return !U_FAILURE(status);
}

} // namespace

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = fromUtf8(text);
    // The root locale keeps language-specific rules out: "I" becomes "i" even on a system set to
    // Turkish.
    u.toLower(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString u = fromUtf8(text);
    u.toUpper(icu::Locale::getRoot());
    return toUtf8(u);
}

std::string nfc(std::string_view text) {
    // ICU sets up its normaliser behind its own once-flag, which ThreadSanitizer cannot see into;
    // a function-local static orders the first use visibly for every thread.
    static const icu::Normalizer2* const normalizer = composer();
    icu::UnicodeString result;
    if (!normalized(normalizer, fromUtf8(text), result)) {
        return std::string(text);
    }
    return toUtf8(result);
}

std::string caseFolded(std::string_view text) {
    static const icu::Normalizer2* const decomposing = decomposer();
    static const icu::Normalizer2* const composing = composer();
    // Conversion would turn different bad bytes into the same U+FFFD and make two distinct names
    // equal, so such text is returned before it.
    if (!isValidUtf8(text)) {
        return std::string(text);
    }
    icu::UnicodeString decomposed;
    if (!normalized(decomposing, fromUtf8(text), decomposed)) {
        return std::string(text);
    }
    // Folding works on the decomposed text, so both spellings of a letter take the same way: "É"
    // becomes "E" + U+0301, then "e" + U+0301, and is recomposed to "é".
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString folded;
    if (!normalized(composing, decomposed, folded)) {
        return std::string(text);
    }
    return toUtf8(folded);
}

// Weaker than caseFolded(): lower-casing leaves "ß" alone, so "Straße" and "STRASSE" still differ
// here.
std::string foldedForMatching(std::string_view text) {
    return lowercased(nfc(text));
}

std::string germanLanguageName(std::string_view code) {
    if (code.empty()) {
        return {};
    }
    // The copy supplies the terminating zero that a string_view does not promise. ICU may shorten
    // the code, "deu" to "de", which is why the result is checked against both spellings further
    // down.
    icu::Locale locale(std::string(code).c_str());
    if (locale.isBogus() || locale.getLanguage()[0] == '\0') {
        return {};
    }
    icu::UnicodeString name;
    locale.getDisplayLanguage(icu::Locale("de"), name);
    std::string result = toUtf8(name);
    // ICU echoes the code itself when it has no German name for it.
    if (result.empty() || result == code || result == locale.getLanguage()) {
        return {};
    }
    return result;
}

// Returns zero only for identical bytes, on the fallback paths too. "film" and "Film" are equal to
// the collator, so their bytes decide: 'F' (0x46) sorts before 'f' (0x66).
int localizedStandardCompare(std::string_view a, std::string_view b) {
    icu::Collator* collator = finderCollator();
    if (collator == nullptr) {
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (r == UCOL_EQUAL) {
        // Equal to the collator (e.g. only case differs): fall back to bytes for a stable order.
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return r == UCOL_LESS ? -1 : 1;
}

std::string collationKey(std::string_view text) {
    icu::Collator* collator = finderCollator();
    if (collator == nullptr) {
        return std::string(text);
    }
    icu::UnicodeString u = fromUtf8(text);
    // A first guess at the size: "Film" has 4 UTF-16 units and gets 32 bytes. getSortKey() returns
    // the size it needs even when the buffer is too small, so a longer key is fetched in a second
    // round with exactly that size.
    std::string key(static_cast<std::size_t>(u.length()) * 4 + 16, '\0');
    for (;;) {
        int32_t size =
            collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (size <= 0) {
            return std::string(text);
        }
        if (static_cast<std::size_t>(size) <= key.size()) {
            key.resize(static_cast<std::size_t>(size) - 1); // without the terminating zero byte
            return key;
        }
        key.resize(static_cast<std::size_t>(size));
    }
}

std::string validUtf8(std::string_view bytes) {
    return toUtf8(fromUtf8(bytes));
}

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // Moves `i` past the whole sequence and makes `c` negative when it is ill-formed. Empty
        // input never enters the loop and counts as valid.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

std::string trimmed(std::string_view text) {
    const char* blanks = " \t\n\r";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(blanks);
    // `last` exists because a non-blank was found above. For "  a b " first is 2 and last is 4,
    // which gives the 3 bytes "a b"; inner blanks stay.
    return std::string(text.substr(first, last - first + 1));
}

std::string fittedFileName(std::string_view prefix, std::string_view stem, std::string_view suffix) {
    constexpr std::size_t nameMax = 255;
    const std::size_t fixed = prefix.size() + suffix.size();
    if (fixed + stem.size() > nameMax) {
        // With a 4-byte suffix, no prefix and a 300-byte stem, 251 bytes are kept. `stem[keep]` is
        // the first byte dropped and lies inside the stem, as the total exceeds the limit. If it
        // is the second byte of "ä", keep falls to 250 and the letter goes whole. When prefix and
        // suffix alone reach the limit, nothing of the stem remains.
        std::size_t keep = fixed < nameMax ? nameMax - fixed : 0;
        // Back off over continuation bytes (10xxxxxx) to the start of the cut sequence.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        stem = stem.substr(0, keep);
    }
    std::string name;
    name.reserve(prefix.size() + stem.size() + suffix.size());
    // The suffix goes in uncut, which the trash code relies on when it strips the info suffix from
    // the end again.
    name.append(prefix).append(stem).append(suffix);
    return name;
}

} // namespace platform
