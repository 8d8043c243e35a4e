#!/usr/bin/env bash
# Fails when a source file includes a layer above its own, or a Qt header outside the window code.
# Layers, lowest first: platform <- engine <- model <- display <- statusserver; ui and app on top.
# Usage: check-layers.sh [source root]
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

failures=0
report() {
    echo "layering: $1: $2"
    failures=$((failures + 1))
}

# The project folders a layer must not include, by layer.
declare -A forbidden=(
    [platform]="engine model display statusserver ui app"
    [engine]="model display statusserver ui app"
    [model]="display statusserver ui app"
    [display]="statusserver ui app"
    [statusserver]="ui app"
)
qt='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*[>"]|qt[a-z]*\.h)'

sources=(--include='*.h' --include='*.hpp' --include='*.cpp')
for layer in "${!forbidden[@]}"; do
    [ -d "$layer" ] || continue
    above="$(tr ' ' '|' <<<"${forbidden[$layer]}")"
    while IFS=: read -r file folder; do
        report "$file" "includes ${folder#*\"}"
    done < <(grep -rEo "${sources[@]}" "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($above)/" "$layer" | sort -u)
    while IFS= read -r file; do
        report "$file" "includes a Qt header (only ui/ and app/ may)"
    done < <(grep -rEl "${sources[@]}" "$qt" "$layer")
done

# The model hands its records out read-only and keeps its operations and their access to itself:
# these headers stay inside the model and its tests.
for internal in 'model/WritableRecord\.h' 'model/ModelAccess\.h' 'model/operations/[^"]*'; do
    while IFS=: read -r file header; do
        case "$file" in model/* | tests/model/*) continue ;; esac
        report "$file" "includes $header (the model's own sources only)"
    done < <(grep -rEo "${sources[@]}" --exclude-dir=build --exclude-dir=layering --exclude-dir=.git \
        "#[[:space:]]*include[[:space:]]*\"$internal\"" . |
        sed -E 's|^\./||; s|:#[[:space:]]*include[[:space:]]*"([^"]*)"$|:\1|' | sort -u)
done

# Their includers are .cpp files: a header that passed them on would hand them to whoever includes it.
while IFS=: read -r file header; do
    report "$file" "includes $header in a header"
done < <(grep -rEo --include='*.h' --include='*.hpp' --exclude-dir=build --exclude-dir=layering --exclude-dir=.git \
    '#[[:space:]]*include[[:space:]]*"model/(WritableRecord|ModelAccess)\.h"' . |
    sed -E 's|^\./||; s|:#[[:space:]]*include[[:space:]]*"([^"]*)"$|:\1|' | sort -u)

# Nor may a reader cast a record writable by hand (tests stage records as they need).
while IFS= read -r file; do
    case "$file" in model/* | tests/*) continue ;; esac
    report "$file" "makes a record writable (only the model writes its records)"
done < <(grep -rEl "${sources[@]}" --exclude-dir=build --exclude-dir=layering --exclude-dir=.git \
    '(const_pointer_cast|const_cast)[[:space:]]*<[[:space:]]*(FileItem|MutableFileItemPtr)' . | sed -E 's|^\./||' | sort -u)

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "layering: ok"
