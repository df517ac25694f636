#!/usr/bin/env bash
# check_registration.sh MODULE_DIR SAMPLE: regsvr32 of the Windows module under Wine and what
# it leaves in the registry, read back with `reg query`; the filter mapper finding the filter
# (flvsplit render); unregistration; an INI file beside the module that renames the filter
# and changes its identifier and merit, or keeps it out of the mapper. MODULE_DIR is the
# Unix path of C:\vt in the prefix the caller prepared (WINEPREFIX and the rest), holding
# VTFLVSplitter.ax and flvsplit.exe. Ends with the module registered without an INI file.
# Prints one line per failed check; exits 1 when there is any.
set -euo pipefail
dir="$1"
sample="$2"
module='C:\vt\VTFLVSplitter.ax'
wine_run="$(cd "$(dirname "$0")" && pwd)/wine_run.sh"
failures=0
checks=0

clsid='{6B1E42A7-3C58-4F0D-9A21-7E84C3D5B0F6}'
ini_clsid='{01234567-89AB-CDEF-0123-456789ABCDEF}'
stream_key='HKCR\Media Type\{E436EB83-524F-11CE-9F53-0020AF0BA770}'
flv_key="$stream_key"'\{F2FAC0F1-3852-4670-AAC0-9051D400AC54}'
null_major_key='HKCR\Media Type\{00000000-0000-0000-0000-000000000000}'
extension_key='HKCR\Media Type\Extensions\.FLV'
instances='HKCR\CLSID\{083863F1-70DE-11D0-BD40-00A0C911CE86}\Instance'

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# value KEY NAME: the string of the named value ("" names the default value).
value() {
    local which=(/v "$2")
    [ -n "$2" ] || which=(/ve)
    "$wine_run" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' |
        sed -nE 's/^    .+    REG_[A-Z_]+    //p'
}

expect_value() {
    checks=$((checks + 1))
    local got
    got="$(value "$1" "$2")"
    [ "$got" = "$3" ] || fail "$1 value '${2:-(Default)}' is '$got', not '$3'"
}

expect_key() {
    checks=$((checks + 1))
    "$wine_run" reg query "$1" >/dev/null 2>&1 || fail "$1 is missing"
}

expect_no_key() {
    checks=$((checks + 1))
    if "$wine_run" reg query "$1" >/dev/null 2>&1; then fail "$1 is still there"; fi
}

# The mapper's record begins with its version (2) and the merit, little-endian.
expect_merit() {
    checks=$((checks + 1))
    local data
    data="$(value "$instances\\$1" FilterData)"
    [ "${data:0:16}" = "02000000$2" ] || fail "the mapper record of $1 starts ${data:0:16}"
}

regsvr32() {
    checks=$((checks + 1))
    "$wine_run" regsvr32 /s "$@" "$module" || fail "regsvr32 $* returned $?"
}

# The filter mapper hands out the filter for the FLV stream type: render finds it by name.
expect_rendered_by() {
    checks=$((checks + 1))
    local report
    report="$(cd "$(dirname "$sample")" &&
        "$wine_run" "$dir/flvsplit.exe" render "$(basename "$sample")" 2>&1)" || true
    grep -q "^  splitter *$1 " <<<"$report" || fail "render did not use '$1': $report"
}

registered_as() {
    local name="$1" id="$2"
    expect_value "HKCR\\CLSID\\$id" "" "$name"
    expect_value "HKCR\\CLSID\\$id\\InprocServer32" "" "$module"
    expect_value "HKCR\\CLSID\\$id\\InprocServer32" ThreadingModel Both
    expect_value "$flv_key" 0 "0,4,,464C5601"
    expect_value "$flv_key" "Source Filter" "{E436EBB5-524F-11CE-9F53-0020AF0BA770}"
}

unregistered() {
    local id="$1"
    regsvr32 /u
    expect_no_key "HKCR\\CLSID\\$id"
    expect_no_key "$instances\\$id"
    expect_no_key "$flv_key"
    expect_key "$stream_key"
    expect_key "$null_major_key"
}

# What registration removes: an extension mapping for .FLV and the FLV subtype filed under
# the null major type.
"$wine_run" reg add "$extension_key" /v "Source Filter" \
    /d "{E436EBB5-524F-11CE-9F53-0020AF0BA770}" /f >/dev/null
"$wine_run" reg add "$null_major_key\\{F2FAC0F1-3852-4670-AAC0-9051D400AC54}" /v 0 \
    /d "0,4,,464C5601" /f >/dev/null

regsvr32
registered_as "Vantrel FLV Splitter" "$clsid"
expect_no_key "$extension_key"
expect_no_key "$null_major_key\\{F2FAC0F1-3852-4670-AAC0-9051D400AC54}"
expect_value "$instances\\$clsid" FriendlyName "Vantrel FLV Splitter"
expect_merit "$clsid" 01008000
expect_rendered_by "Vantrel FLV Splitter"
# Registering again leaves the same entries.
regsvr32
registered_as "Vantrel FLV Splitter" "$clsid"
expect_merit "$clsid" 01008000
unregistered "$clsid"

ini="$dir/VTFLVSplitter.ini"
# Merit 0x00600000 (MERIT_NORMAL): render takes filters above MERIT_DO_NOT_USE only.
printf '[Filter]\r\nName=My Splitter\r\nGuid=%s\r\nMerit=6291456\r\n' "${ini_clsid:1:36}" >"$ini"
regsvr32
registered_as "My Splitter" "$ini_clsid"
expect_no_key "HKCR\\CLSID\\$clsid"
expect_value "$instances\\$ini_clsid" FriendlyName "My Splitter"
expect_merit "$ini_clsid" 00006000
expect_rendered_by "My Splitter"
unregistered "$ini_clsid"

printf '[Filter]\r\nMerit=2097152\r\n' >"$ini"
regsvr32
expect_merit "$clsid" 00002000
unregistered "$clsid"

printf '[Filter]\r\nAMFILTER=0\r\n' >"$ini"
regsvr32
registered_as "Vantrel FLV Splitter" "$clsid"
expect_no_key "$instances\\$clsid"
unregistered "$clsid"
rm "$ini"

regsvr32
registered_as "Vantrel FLV Splitter" "$clsid"
echo "$checks registration checks, $failures failed"
[ "$failures" -eq 0 ]
