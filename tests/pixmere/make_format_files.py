#!/usr/bin/python3
"""Writes the imaging tests' WebP, TIFF, GIF, HEIC and AVIF files, made with Debian's
encoders, and beside each the picture its reference decoder (or its source, for
lossless files) gives, as an 8-bit RGB PNG. Prints one line per file:
  family file reference tolerance orientation date icc
(tolerance: the largest channel difference allowed; "-" for none given)."""
import os
import subprocess
import sys

from PIL import Image, ImageCms, ImageOps

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
W, H = 61, 47
rows = []


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def add(family, name, ref, tol, orientation=1, date="-", icc=0):
    rows.append(f"{family} {name} {ref} {tol} {orientation} {date} {icc}")


def photo():
    img = Image.new("RGB", (W, H))
    img.putdata([((x * 4 + y) % 256, (y * 5 + 30) % 256, (x * y // 3 + 90) % 256)
                 for y in range(H) for x in range(W)])
    return img


def with_alpha(img):
    rgba = img.convert("RGBA")
    alpha = Image.new("L", (W, H))
    alpha.putdata([(x * 9 + y * 3) % 256 if x > 3 else 0 for y in range(H) for x in range(W)])
    rgba.putalpha(alpha)
    return rgba


def over_black(rgba):
    px = [tuple((c * p[3] + 127) // 255 for c in p[:3]) for p in rgba.getdata()]
    img = Image.new("RGB", rgba.size)
    img.putdata(px)
    return img


def save_ref(img, name):
    img.convert("RGB").save(path(name))
    return name


src = photo()
src.save(path("src.png"))
srca = with_alpha(src)
srca.save(path("srca.png"))
save_ref(over_black(srca), "srca_black.png")
srgb = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
exif = Image.Exif()
exif[0x0112] = 6
exif.get_ifd(0x8769)[0x9003] = "2021:05:06 07:08:09"
exif_bytes = exif.tobytes()

# WebP: lossless against the source, lossy against dwebp's own output.
run("cwebp", "-quiet", "-lossless", path("src.png"), "-o", path("lossless.webp"))
add("webp", "lossless.webp", "src.png", 0)
run("cwebp", "-quiet", "-lossless", "-exact", path("srca.png"), "-o", path("alpha.webp"))
add("webp", "alpha.webp", "srca_black.png", 0)
run("cwebp", "-quiet", "-q", "75", path("src.png"), "-o", path("lossy.webp"))
run("dwebp", "-quiet", path("lossy.webp"), "-o", path("lossy_ref.png"))
add("webp", "lossy.webp", "lossy_ref.png", 0)
run("cwebp", "-quiet", "-q", "75", "-alpha_q", "100", path("srca.png"), "-o", path("lossya.webp"))
run("dwebp", "-quiet", path("lossya.webp"), "-o", path("lossya_ref.png"))
save_ref(over_black(Image.open(path("lossya_ref.png")).convert("RGBA")), "lossya_ref.png")
add("webp", "lossya.webp", "lossya_ref.png", 0)
# How Pillow turns each EXIF orientation upright.
UPRIGHT = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180,
           4: Image.Transpose.FLIP_TOP_BOTTOM, 5: Image.Transpose.TRANSPOSE,
           6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
           8: Image.Transpose.ROTATE_90}

# Every EXIF orientation, against the picture Pillow turns upright by it; one with a profile.
for o in range(1, 9):
    exif[0x0112] = o
    extra = {"icc_profile": srgb} if o == 6 else {}
    src.save(path(f"exif{o}.webp"), lossless=True, exif=exif.tobytes(), **extra)
    save_ref(ImageOps.exif_transpose(Image.open(path(f"exif{o}.webp"))), f"exif{o}_up.png")
    add("webp", f"exif{o}.webp", f"exif{o}_up.png", 1 if extra else 0, o, "-", 1 if extra else 0)
second = Image.new("RGB", (W, H), (200, 10, 10))
src.save(path("anim.webp"), save_all=True, append_images=[second], lossless=True, duration=100)
add("webp", "anim.webp", "src.png", 0)

# TIFF: every layout against the source pixels (all lossless).
src.save(path("rgb.tif"))
add("tiff", "rgb.tif", "src.png", 0)
run("tiffcp", "-c", "lzw", "-B", path("rgb.tif"), path("rgb_lzw_be.tif"))
add("tiff", "rgb_lzw_be.tif", "src.png", 0)
run("tiffcp", "-c", "zip", "-t", "-w", "16", "-l", "16", path("rgb.tif"), path("rgb_tiled.tif"))
add("tiff", "rgb_tiled.tif", "src.png", 0)
run("tiffcp", "-c", "packbits", "-r", "5", path("rgb.tif"), path("rgb_strips.tif"))
add("tiff", "rgb_strips.tif", "src.png", 0)
run("/usr/bin/convert", path("src.png"), "-depth", "16", path("rgb16.tif"))
add("tiff", "rgb16.tif", "src.png", 0)
grey = src.convert("L")
grey.save(path("grey.tif"))
save_ref(grey, "grey.png")
add("tiff", "grey.tif", "grey.png", 0)
grey16 = Image.new("I;16", (W, H))
grey16.frombytes(b"".join(int(v * 257).to_bytes(2, "little") for v in grey.getdata()))
grey16.save(path("grey16.tif"))
add("tiff", "grey16.tif", "grey.png", 0)
pal = src.quantize(colors=50)
pal.save(path("palette.tif"))
save_ref(pal, "palette.png")
add("tiff", "palette.tif", "palette.png", 0)
src.convert("CMYK").save(path("cmyk.tif"))
add("tiff", "cmyk.tif", "src.png", 0)
srca.save(path("rgba.tif"))
add("tiff", "rgba.tif", "srca_black.png", 0)
for o in range(1, 9):
    name = f"oriented{o}.tif"
    extra = {"icc_profile": srgb} if o == 6 else {}
    src.save(path(name), **extra)
    run("tiffset", "-s", "274", str(o), path(name))
    if o == 6:
        run("exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2021:05:06 07:08:09",
            path(name))
    # Pillow's exif_transpose passes TIFF tags over: its own table, applied by hand.
    save_ref(src.transpose(UPRIGHT[o]) if o in UPRIGHT else src, f"oriented{o}_up.png")
    add("tiff", name, f"oriented{o}_up.png", 1 if extra else 0, o,
        "2021:05:06_07:08:09" if o == 6 else "-", 1 if extra else 0)

# GIF: palettes, interlace, transparency, a frame placed on a larger screen.
gif = src.quantize(colors=200)
save_ref(gif, "gif_ref.png")
gif.save(path("plain.gif"), interlace=False)
add("gif", "plain.gif", "gif_ref.png", 0)
gif.save(path("interlaced.gif"), interlace=True)
add("gif", "interlaced.gif", "gif_ref.png", 0)
gif.save(path("transparent.gif"), transparency=gif.getpixel((5, 5)))
save_ref(over_black(Image.open(path("transparent.gif")).convert("RGBA")), "transparent_ref.png")
add("gif", "transparent.gif", "transparent_ref.png", 0)
data = bytearray(open(path("plain.gif"), "rb").read())
# Logical screen 7 and 5 pixels larger; the frame's descriptor (after the global
# colour table) moved right and down by as much.
data[6:10] = (W + 7).to_bytes(2, "little") + (H + 5).to_bytes(2, "little")
table = 3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0
at = 13 + table
while data[at] == 0x21:  # skip extensions
    at += 2
    while data[at]:
        at += data[at] + 1
    at += 1
assert data[at] == 0x2C
data[at + 1:at + 5] = (7).to_bytes(2, "little") + (5).to_bytes(2, "little")
open(path("offset.gif"), "wb").write(data)
screen = Image.new("RGB", (W + 7, H + 5))
screen.paste(gif.convert("RGB"), (7, 5))
save_ref(screen, "offset_ref.png")
add("gif", "offset.gif", "offset_ref.png", 0)
gif.save(path("anim.gif"), save_all=True, append_images=[second.quantize(colors=4)], duration=100)
add("gif", "anim.gif", "gif_ref.png", 0)

# HEIC and AVIF against libheif's own decoding.
for ext, extra in (("heic", []), ("avif", ["-A"])):
    run("heif-enc", *extra, "-q", "90", "-t", "32", path("src.png"), "-o", path("photo." + ext))
    run("heif-convert", path("photo." + ext), path(ext + "_ref.png"))
    save_ref(Image.open(path(ext + "_ref.png")), ext + "_ref.png")
    add(ext, "photo." + ext, ext + "_ref.png", 0)

# A camera's EXIF orientation inside HEIF tells no turn of its own (the container's
# transforms do): heif-enc keeps orientation 6 from the JPEG and adds no transform, so
# the picture stays as stored, as libheif shows it.
src.save(path("turned.jpg"), quality=95, exif=exif_bytes)
run("heif-enc", "-q", "90", path("turned.jpg"), "-o", path("turned.heic"))
run("heif-convert", path("turned.heic"), path("turned_ref.png"))
save_ref(Image.open(path("turned_ref.png")), "turned_ref.png")
add("heic", "turned.heic", "turned_ref.png", 0)

print("\n".join(rows))
