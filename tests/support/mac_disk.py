#!/usr/bin/env python3
"""Writes the Macintosh disk images that Debian has no tool for, for the
tests and the fuzz corpus of pntg's disk image reader:

  mac_disk.py mfs [--blocks N] [--interleave] [--name NAME] OUT FILE=NAME[,TYPE,CREATOR]...
      an MFS volume of N allocation blocks of 1024 bytes (391 by default,
      the 400K disk: the directory in sectors 4 to 15, the blocks from
      sector 16; a larger map pushes the directory on) holding
      each FILE as the data fork of a file NAME (type PNTG, creator MPNT
      unless given). --interleave hands out the files' blocks in turn, so
      that every file of more than one block lies in pieces.
  mac_disk.py diskcopy [--name NAME] IN OUT
      the disk image IN wrapped in DiskCopy 4.2's header, with its checksum.
  mac_disk.py macbinary [--type TYPE] [--creator CREATOR] IN OUT NAME
      IN as the data fork of a MacBinary II file named NAME, of type PNTG and
      creator MPNT unless given (what hfsutils' hcopy -m takes).
  mac_disk.py partitions OUT VOLUME...
      a disk with an Apple partition map: the driver descriptor, the map,
      then each VOLUME (an MFS or HFS volume image) as a partition of type
      Apple_MFS or Apple_HFS.
"""
import argparse
import struct
import sys

SECTOR = 512
MAC_DATE = 0xA0000000  # 1989, a fixed date for reproducible images


def pascal(name, size):
    data = name.encode("mac_roman")
    return bytes([len(data)]) + data + bytes(size - 1 - len(data))


def mfs(args):
    block_bytes, directory_sectors = 1024, 12
    blocks = args.blocks
    # The map follows the 64 bytes of the master directory block; the
    # directory follows the map, the allocation blocks the directory.
    map_bytes = (blocks * 12 + 7) // 8
    directory_sector = max(4, (1088 + map_bytes + SECTOR - 1) // SECTOR)
    first_sector = directory_sector + directory_sectors
    files = []
    for given in args.files:
        path, _, rest = given.partition("=")
        name, ftype, creator = (rest.split(",") + ["PNTG", "MPNT"])[:3]
        with open(path, "rb") as f:
            files.append((name, ftype.encode(), creator.encode(), f.read()))
    # Blocks are handed out from block 2 on, file after file or in turn.
    needs = [(len(data) + block_bytes - 1) // block_bytes for _, _, _, data in files]
    chains = [[] for _ in files]
    next_block = 2
    if args.interleave:
        for round_ in range(max(needs, default=0)):
            for i, need in enumerate(needs):
                if round_ < need:
                    chains[i].append(next_block)
                    next_block += 1
    else:
        for i, need in enumerate(needs):
            chains[i] = list(range(next_block, next_block + need))
            next_block += need
    if next_block - 2 > blocks:
        sys.exit("mac_disk.py: the files do not fit on the volume")
    image = bytearray((first_sector + blocks * block_bytes // SECTOR) * SECTOR)
    block_map = [0] * blocks
    for chain in chains:
        for a, b in zip(chain, chain[1:] + [1]):
            block_map[a - 2] = b
    for i, chain in enumerate(chains):
        data = files[i][3]
        for n, block in enumerate(chain):
            at = (first_sector * SECTOR) + (block - 2) * block_bytes
            image[at:at + block_bytes] = data[n * block_bytes:(n + 1) * block_bytes].ljust(block_bytes, b"\0")
    mdb = struct.pack(">HIIHHHHHIIHIH", 0xD2D7, MAC_DATE, MAC_DATE, 0, len(files), directory_sector,
                      directory_sectors, blocks, block_bytes, 8 * block_bytes, first_sector, 100 + len(files),
                      blocks - (next_block - 2)) + pascal(args.name, 28)
    packed = bytearray()
    for i in range(0, blocks, 2):
        a, b = block_map[i], block_map[i + 1] if i + 1 < blocks else 0
        packed += bytes([a >> 4, (a & 15) << 4 | b >> 8, b & 255])
    image[1024:1024 + 64] = mdb
    image[1088:1088 + map_bytes] = packed[:map_bytes]
    # The directory: entries packed into its sectors, none crossing a sector.
    sector, at = directory_sector, 0
    for i, (name, ftype, creator, data) in enumerate(files):
        encoded = name.encode("mac_roman")
        entry = struct.pack(">BB4s4s8sIHIIHIIII", 0x80, 0, ftype, creator, bytes(8), 100 + i,
                            chains[i][0] if chains[i] else 0, len(data), len(chains[i]) * block_bytes, 0, 0, 0,
                            MAC_DATE, MAC_DATE + i) + bytes([len(encoded)]) + encoded
        entry += bytes(len(entry) % 2)
        if at + len(entry) > SECTOR:
            sector, at = sector + 1, 0
        offset = sector * SECTOR + at
        image[offset:offset + len(entry)] = entry
        at += len(entry)
    with open(args.out, "wb") as f:
        f.write(image)


def checksum(data):
    total = 0
    for (word,) in struct.iter_unpack(">H", data):
        total = (total + word) & 0xFFFFFFFF
        total = (total >> 1 | total << 31) & 0xFFFFFFFF
    return total


def diskcopy(args):
    with open(args.input, "rb") as f:
        data = f.read()
    formats = {400 * 1024: (0, 0x02), 800 * 1024: (1, 0x22), 720 * 1024: (2, 0x22), 1440 * 1024: (3, 0x22)}
    disk_format, format_byte = formats.get(len(data), (3, 0x22))
    header = pascal(args.name, 64) + struct.pack(">IIIIBBH", len(data), 0, checksum(data), 0, disk_format,
                                                 format_byte, 0x0100)
    with open(args.out, "wb") as f:
        f.write(header + data)


def crc16(data):  # CRC-16/XMODEM, as MacBinary II uses
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = (crc << 1 ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


def macbinary(args):
    with open(args.input, "rb") as f:
        data = f.read()
    encoded = args.name.encode("mac_roman")
    header = bytearray(128)
    header[1] = len(encoded)
    header[2:2 + len(encoded)] = encoded
    header[65:73] = (args.type + args.creator).encode("mac_roman")
    struct.pack_into(">III", header, 83, len(data), 0, MAC_DATE)
    struct.pack_into(">I", header, 95, MAC_DATE)
    header[122:124] = b"\x81\x81"
    struct.pack_into(">H", header, 124, crc16(header[:124]))
    with open(args.out, "wb") as f:
        f.write(header + data + bytes(-len(data) % 128))


def partition_entry(count, start, blocks, name, ptype):
    return (struct.pack(">HHIII", 0x504D, 0, count, start, blocks) + name.encode().ljust(32, b"\0") +
            ptype.encode().ljust(32, b"\0") + struct.pack(">II", 0, blocks) + bytes(SECTOR - 88))


def partitions(args):
    volumes = []
    for path in args.volumes:
        with open(path, "rb") as f:
            volumes.append(f.read())
    count = 1 + len(volumes)
    map_blocks = 63  # the map's own partition, with room as Apple's tools leave it
    entries, start = [partition_entry(count, 1, map_blocks, "Apple", "Apple_partition_map")], 1 + map_blocks
    for i, volume in enumerate(volumes):
        kind = "Apple_MFS" if volume[1024:1026] == b"\xd2\xd7" else "Apple_HFS"
        blocks = (len(volume) + SECTOR - 1) // SECTOR
        entries.append(partition_entry(count, start, blocks, "Volume %d" % (i + 1), kind))
        start += blocks
    driver = struct.pack(">HHI", 0x4552, SECTOR, start).ljust(SECTOR, b"\0")
    disk = bytearray(driver + b"".join(entries))
    disk += bytes((1 + map_blocks) * SECTOR - len(disk))
    for volume in volumes:
        disk += volume + bytes(-len(volume) % SECTOR)
    with open(args.out, "wb") as f:
        f.write(disk)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("mfs")
    p.add_argument("out")
    p.add_argument("--blocks", type=int, default=391)
    p.add_argument("--interleave", action="store_true")
    p.add_argument("--name", default="MFS Disk")
    p.add_argument("files", nargs="*")
    p.set_defaults(run=mfs)
    p = commands.add_parser("diskcopy")
    p.add_argument("input")
    p.add_argument("out")
    p.add_argument("--name", default="Disk")
    p.set_defaults(run=diskcopy)
    p = commands.add_parser("macbinary")
    p.add_argument("--type", default="PNTG")
    p.add_argument("--creator", default="MPNT")
    p.add_argument("input")
    p.add_argument("out")
    p.add_argument("name")
    p.set_defaults(run=macbinary)
    p = commands.add_parser("partitions")
    p.add_argument("out")
    p.add_argument("volumes", nargs="+")
    p.set_defaults(run=partitions)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
