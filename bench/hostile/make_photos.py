#!/usr/bin/env python3
"""Writes the hostile photos that the decoder must survive, for bench/hostile.sh.

  make_photos.py OUT

OUT/slow.jpg   a 4000 x 3000 progressive JPEG of one flat colour whose last
               scan is repeated 30,000 times (about 1.5 MB): every scan passes
               over the whole picture, so a decoder without a scan limit works
               on it for tens of seconds.
OUT/bomb.jpg   a progressive JPEG of a few hundred bytes whose frame header
               claims 11585 x 11585 (just under 128 MP): a decoder without a
               memory limit keeps every coefficient of that picture (~400 MB).
Needs ImageMagick's convert.
"""
import os
import subprocess
import sys
import tempfile


def progressive(width, height, path):
    subprocess.run(["convert", "-size", f"{width}x{height}", "xc:#8a6a4a", "-interlace", "JPEG",
                    "-quality", "90", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def repeat_last_scan(jpeg, times):
    sos = jpeg.rfind(b"\xff\xda")
    eoi = jpeg.rfind(b"\xff\xd9")
    return jpeg[:eoi] + jpeg[sos:eoi] * times + jpeg[eoi:]


def claim_size(jpeg, width, height):
    sof = jpeg.find(b"\xff\xc2")
    b = bytearray(jpeg)
    b[sof + 5:sof + 7] = height.to_bytes(2, "big")
    b[sof + 7:sof + 9] = width.to_bytes(2, "big")
    return bytes(b)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        flat = progressive(4000, 3000, os.path.join(tmp, "flat.jpg"))
        small = progressive(64, 48, os.path.join(tmp, "small.jpg"))
    with open(os.path.join(out, "slow.jpg"), "wb") as f:
        f.write(repeat_last_scan(flat, 30000))
    with open(os.path.join(out, "bomb.jpg"), "wb") as f:
        f.write(claim_size(small, 11585, 11585))


if __name__ == "__main__":
    main()
