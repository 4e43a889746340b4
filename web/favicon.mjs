// The page's icon, cut from the program's own picture: `node web/favicon.mjs SNAPSHOT.png
// OUT.ico` takes a headless snapshot of the picture (a palette PNG, as the program writes
// them), crops the square around the cube and writes a favicon.ico of 16, 32 and 48 pixel
// PNGs. Shrinking keeps the cube's lines, 3 pixels thick, and drops the dotted axes: a pixel
// of the icon takes the cube's colour when a quarter of the picture's pixels under it have it.
import { readFileSync, writeFileSync } from "node:fs";
import { deflateSync, inflateSync } from "node:zlib";

const sizes = [16, 32, 48];

function chunks(png) {
    const found = [];
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        found.push({ type: png.toString("latin1", at + 4, at + 8), data: png.subarray(at + 8, at + 8 + length) });
        at += 12 + length;
    }
    return found;
}

// The picture as rows of palette indices, and its palette as [r, g, b] triples.
function readPalettePng(png) {
    const all = chunks(png);
    const header = all.find(c => c.type === "IHDR").data;
    const width = header.readUInt32BE(0), height = header.readUInt32BE(4), depth = header[8];
    if (header[9] !== 3 || depth > 8 || header[12] !== 0) throw new Error("not a palette PNG without interlacing");
    const plte = all.find(c => c.type === "PLTE").data;
    const palette = [];
    for (let i = 0; i < plte.length; i += 3) palette.push([plte[i], plte[i + 1], plte[i + 2]]);
    const raw = inflateSync(Buffer.concat(all.filter(c => c.type === "IDAT").map(c => c.data)));
    const stride = Math.ceil(width * depth / 8);
    let previous = Buffer.alloc(stride);
    const rows = [];
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const a = i > 0 ? line[i - 1] : 0, b = previous[i], c = i > 0 ? previous[i - 1] : 0;
            const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
            line[i] = (line[i] + predicted) & 255;
        }
        const row = new Uint8Array(width);
        for (let x = 0; x < width; ++x) {
            const bit = x * depth;
            row[x] = (line[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        }
        rows.push(row);
        previous = line;
    }
    return { width, height, rows, palette };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
});
function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
}

function pngChunk(type, data) {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, "latin1");
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}

// An 8-bit RGB PNG of size by size pixels, `rgb` a row after the other.
function writeRgbPng(size, rgb) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header[8] = 8;
    header[9] = 2;
    const raw = Buffer.alloc(size * (3 * size + 1));
    for (let y = 0; y < size; ++y) Buffer.from(rgb.subarray(y * 3 * size, (y + 1) * 3 * size)).copy(raw, y * (3 * size + 1) + 1);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk("IHDR", header),
                          pngChunk("IDAT", deflateSync(raw, { level: 9 })), pngChunk("IEND", Buffer.alloc(0))]);
}

// The cube: the pixels of the middle of the picture whose 3x3 neighbourhood is mostly of
// another colour than the background's. Its lines are 3 pixels thick, the axes through the
// middle dotted and 1 pixel wide, so they drop out.
function cubeSquare({ width, height, rows }) {
    const counts = new Map();
    for (const row of rows) for (const p of row) counts.set(p, (counts.get(p) ?? 0) + 1);
    const background = [...counts].sort((a, b) => b[1] - a[1])[0][0];
    let x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (let y = height / 4 + 1; y < height * 3 / 4 - 1; ++y)
        for (let x = width / 4 + 1; x < width * 3 / 4 - 1; ++x) {
            let lit = 0;
            for (let dy = -1; dy <= 1; ++dy) for (let dx = -1; dx <= 1; ++dx) lit += rows[y + dy][x + dx] !== background;
            if (lit < 5) continue;
            x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        }
    if (x1 < 0) throw new Error("no cube in the middle of the picture");
    const side = Math.max(x1 - x0, y1 - y0) + 5;  // a margin of two pixels or so
    return { background, left: Math.round((x0 + x1 - side) / 2), top: Math.round((y0 + y1 - side) / 2), side };
}

function icon(picture, { background, left, top, side }, size) {
    const rgb = new Uint8Array(size * size * 3);
    for (let y = 0; y < size; ++y)
        for (let x = 0; x < size; ++x) {
            const votes = new Map();
            let count = 0;
            for (let py = Math.floor(top + y * side / size); py < top + (y + 1) * side / size; ++py)
                for (let px = Math.floor(left + x * side / size); px < left + (x + 1) * side / size; ++px) {
                    const p = picture.rows[py][px];
                    ++count;
                    if (p !== background) votes.set(p, (votes.get(p) ?? 0) + 1);
                }
            const [most] = [...votes].sort((a, b) => b[1] - a[1]);
            const colour = most && 4 * most[1] >= count ? most[0] : background;
            rgb.set(picture.palette[colour], (y * size + x) * 3);
        }
    return writeRgbPng(size, rgb);
}

const [snapshot, out] = process.argv.slice(2);
const picture = readPalettePng(readFileSync(snapshot));
const square = cubeSquare(picture);
const images = sizes.map(size => icon(picture, square, size));
// The icon file: a directory of PNG images, as ICO allows.
const directory = Buffer.alloc(6 + 16 * images.length);
directory.writeUInt16LE(1, 2);
directory.writeUInt16LE(images.length, 4);
let offset = directory.length;
images.forEach((image, i) => {
    const entry = 6 + 16 * i;
    directory[entry] = directory[entry + 1] = sizes[i];
    directory.writeUInt16LE(1, entry + 4);   // colour planes
    directory.writeUInt16LE(24, entry + 6);  // bits a pixel
    directory.writeUInt32LE(image.length, entry + 8);
    directory.writeUInt32LE(offset, entry + 12);
    offset += image.length;
});
writeFileSync(out, Buffer.concat([directory, ...images]));
