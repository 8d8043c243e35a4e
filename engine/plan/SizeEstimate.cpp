/*
 * Maps the trust level of an estimate to its number and its German label; a value outside the enum
 * falls back to the weakest label.
 */
#include "engine/plan/SizeEstimate.h"

int rawValue(SizeEstimate::Kind kind) {
    return static_cast<int>(kind);
}

std::string_view label(SizeEstimate::Kind kind) {
    switch (kind) {
    case SizeEstimate::Kind::heuristic:
        return "grob geschätzt";
    case SizeEstimate::Kind::calibrated:
        return "hochgerechnet aus Stichproben";
    case SizeEstimate::Kind::measured:
        return "gemessen";
    case SizeEstimate::Kind::exact:
        return "genau";
    }
    return "grob geschätzt";
}
