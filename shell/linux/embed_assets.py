#!/usr/bin/env python3
"""Turns a page build's output folder into an asset table linked into the program.

Each file is compressed with the brotli tool; the table maps its request path to the compressed
bytes and its MIME type, and beside it stand the SHA-256 source expressions of the script files.
Outputs are rewritten only when their content changes, so an unchanged page builds nothing.
"""
import argparse
import base64
import hashlib
import pathlib
import subprocess
import sys

MIME_TYPES = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".css": "text/css",
    ".json": "application/json",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
    ".wasm": "application/wasm",
    ".txt": "text/plain",
}
SCRIPTS = {".js", ".mjs"}


def write_if_changed(path: pathlib.Path, data: bytes) -> None:
    if path.exists() and path.read_bytes() == data:
        return
    path.write_bytes(data)


def c_string(text: str) -> str:
    out = []
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= byte < 0x7F and ch != "?":
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="the page build's output folder")
    parser.add_argument("--out", required=True, help="folder for the generated files")
    parser.add_argument("--function", required=True, help="name of the C++ function that returns the set")
    parser.add_argument("--header", required=True, help="header that declares the function")
    parser.add_argument("--brotli", default="brotli")
    args = parser.parse_args()

    source = pathlib.Path(args.dist)
    files = sorted(p for p in source.rglob("*") if p.is_file() and not p.name.startswith("."))
    if not any(p.relative_to(source).as_posix() == "index.html" for p in files):
        print(f"embed_assets: no index.html in {source}: build the page first (npm run build in {source.parent})",
              file=sys.stderr)
        return 1

    out = pathlib.Path(args.out)
    blobs = out / "blobs"
    blobs.mkdir(parents=True, exist_ok=True)
    fn = args.function
    prefix = fn.replace("::", "_")
    asm = [f"  .section .rodata", ""]
    entries, hashes = [], []
    for index, path in enumerate(files):
        raw = path.read_bytes()
        packed = subprocess.run([args.brotli, "--stdout", "--best", str(path)], check=True,
                                stdout=subprocess.PIPE).stdout
        blob = blobs / f"{index}.br"
        write_if_changed(blob, packed)
        symbol = f"{prefix}_blob_{index}"
        request = "/" + path.relative_to(source).as_posix()
        # The digest in the comment makes the assembler file change whenever a blob does.
        asm += [f"  /* {request} sha256 {hashlib.sha256(packed).hexdigest()} */",
                f"  .global {symbol}", f"  .balign 16", f"{symbol}:", f'  .incbin "{blob.resolve().as_posix()}"', ""]
        mime = MIME_TYPES.get(path.suffix.lower(), "application/octet-stream")
        entries.append((request, mime, symbol, len(packed)))
        if path.suffix.lower() in SCRIPTS:
            hashes.append("'sha256-" + base64.b64encode(hashlib.sha256(raw).digest()).decode() + "'")
    asm += ['  .section .note.GNU-stack,"",@progbits', ""]

    cpp = [f"// Generated from {source.resolve().as_posix()}; do not edit.",
           f'#include "{args.header}"', "", "#include <cstdint>", "", 'extern "C" {']
    cpp += [f"extern const std::uint8_t {e[2]}[];" for e in entries]
    cpp += ["}", "", "namespace {", "", "const shell::Asset kAssets[] = {"]
    cpp += [f"    {{{c_string(r)}, {c_string(m)}, {{{s}, {n}}}}}," for r, m, s, n in entries]
    cpp += ["};", "", "}  // namespace", "", f"shell::AssetSet {fn}() {{",
            "  return shell::AssetSet{kAssets, {"]
    cpp += [f"      {c_string(h)}," for h in hashes]
    cpp += ["  }};", "}", ""]

    write_if_changed(out / "assets.S", "\n".join(asm).encode())
    write_if_changed(out / "assets.cpp", "\n".join(cpp).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main())
