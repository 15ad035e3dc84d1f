#!/usr/bin/env python3
"""Makes the example inputs of the converters in this folder:

  terrain.bmp   256x256, 8-bit, uncompressed bitmap (input of TEXSTRIP)
  terrain.pal   raw palette: the bitmap's colour table as red, green, blue
                (input of HUESWAP and HUEJOIN); its unused entries are black
  grey.pal      raw palette: a grey ramp, entry n = (n, n, n), to merge under
                terrain.pal with HUEJOIN

Needs ImageMagick 6 (apt-get install imagemagick). Run from anywhere:
  python3 examples/make_examples.py
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    bitmap = os.path.join(HERE, "terrain.bmp")
    subprocess.run(["/usr/bin/convert", "-seed", "7", "-size", "256x256",
                    "plasma:forestgreen-tan", "-blur", "0x3", "-dither", "None",
                    "-colors", "48", "-type", "Palette", "-compress", "None",
                    "BMP3:" + bitmap], check=True)
    data = open(bitmap, "rb").read()
    bits, compression = struct.unpack_from("<HI", data, 28)
    assert (len(data), bits, compression) == (66614, 8, 0)
    table = data[54:1078]                        # blue, green, red, reserved
    palette = bytes(c for n in range(256) for c in table[4 * n:4 * n + 3][::-1])
    with open(os.path.join(HERE, "terrain.pal"), "wb") as out:
        out.write(palette)
    with open(os.path.join(HERE, "grey.pal"), "wb") as out:
        out.write(bytes(n for n in range(256) for _ in range(3)))


if __name__ == "__main__":
    main()
