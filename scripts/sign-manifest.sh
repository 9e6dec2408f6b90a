#!/usr/bin/env bash
# Signs an update folder's manifest for the updater: writes MANIFEST.sig, the
# base64 of the Ed25519 signature over the manifest's exact bytes, and prints
# the publisher's public key as update.ini's PublicKey wants it.
#
# Usage:
#   scripts/sign-manifest.sh --new-key KEY.pem   make a key (readable by you only)
#   scripts/sign-manifest.sh KEY.pem MANIFEST    sign MANIFEST (e.g. update/filever.xml)
#   scripts/sign-manifest.sh --public KEY.pem    print the public key again
#
# The public key is printed alone on standard output; put it into the
# [Update] section of every copy's update.ini as PublicKey=<key>. Sign the
# manifest again after every change to it. Needs OpenSSL 3.
set -euo pipefail

die() {
    echo "sign-manifest.sh: $*" >&2
    exit 1
}

command -v openssl >/dev/null || die "openssl is not installed"

public_key() {
    # The last 32 bytes of the DER public key are the raw Ed25519 key.
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
}

case "${1:-}" in
--new-key)
    [ $# -eq 2 ] || die "usage: $0 --new-key KEY.pem"
    [ ! -e "$2" ] || die "'$2' exists already; it is not overwritten"
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_key "$2"
    ;;
--public)
    [ $# -eq 2 ] || die "usage: $0 --public KEY.pem"
    public_key "$2"
    ;;
"" | -*)
    die "usage: $0 KEY.pem MANIFEST | --new-key KEY.pem | --public KEY.pem"
    ;;
*)
    [ $# -eq 2 ] || die "usage: $0 KEY.pem MANIFEST"
    [ -f "$1" ] || die "no key file '$1'"
    [ -f "$2" ] || die "no manifest '$2'"
    sig="$(openssl pkeyutl -sign -rawin -inkey "$1" -in "$2" | base64 -w0)"
    printf '%s\n' "$sig" >"$2.sig.tmp"
    mv "$2.sig.tmp" "$2.sig"
    public_key "$1"
    ;;
esac
