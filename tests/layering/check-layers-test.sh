#!/usr/bin/env bash
# The layering check must name every violation in the fixture tree and nothing that is allowed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
output="$("$here/../../scripts/check-layers.sh" "$here/violations")"
status=$?
expected=(
    "engine/UsesModel.h: includes model/"
    "platform/UsesEngine.cpp: includes engine/"
    "model/UsesQt.h: includes a Qt header"
    "display/UsesUi.h: includes ui/"
    "statusserver/UsesQt.cpp: includes a Qt header"
    "app/UsesWritableRecords.cpp: includes model/WritableRecord.h"
    "app/UsesModelAccess.cpp: includes model/ModelAccess.h"
    "ui/StartsAScan.cpp: includes model/operations/ScanOperation.h"
    "ui/CastsARecordWritable.cpp: makes a record writable"
    "model/PassesModelAccessOn.h: includes model/ModelAccess.h in a header"
)
failed=0
if [ "$status" -ne 1 ]; then
    echo "expected exit status 1, got $status"
    failed=1
fi
for line in "${expected[@]}"; do
    if ! grep -qF "layering: $line" <<<"$output"; then
        echo "not reported: $line"
        failed=1
    fi
done
if [ "$(grep -c '^layering: ' <<<"$output")" -ne "${#expected[@]}" ]; then
    echo "reported more than the violations:"
    echo "$output"
    failed=1
fi
exit "$failed"
