#!/usr/bin/env python3
"""A relay that puts a network's latency between a client and a server.

    latency_relay.py --listen PORT --to PORT --rtt MILLISECONDS

Listens on 127.0.0.1:PORT and forwards each connection to 127.0.0.1:TO.
A connection's first bytes wait one round trip (its connection set-up, as
a server across a network costs one), and every chunk then takes half a
round trip each way; chunks keep their order and do not wait for one
another, so the relay adds latency, not a bandwidth limit. TLS passes
through untouched: its handshake pays its own round trips. Prints
"listening PORT" once it accepts connections; ends on SIGTERM.
Standard library only.
"""
import argparse
import asyncio
import signal
import sys


async def pipe(reader, writer, delay):
    """Copies reader to writer, each chunk `delay` seconds after it came."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                try:
                    writer.write_eof()
                except (OSError, RuntimeError):
                    pass
                return
            writer.write(chunk)
            try:
                await writer.drain()
            except OSError:
                return

    delivery = asyncio.create_task(deliver())
    try:
        while True:
            chunk = await reader.read(65536)
            queue.put_nowait((loop.time() + delay, chunk or None))
            if not chunk:
                break
    except OSError:
        queue.put_nowait((loop.time() + delay, None))
    await delivery


async def relay(client_reader, client_writer, target, rtt):
    await asyncio.sleep(rtt)
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pipe(client_reader, server_writer, rtt / 2),
                         pipe(server_reader, client_writer, rtt / 2))
    for writer in (client_writer, server_writer):
        writer.close()


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--rtt", type=float, required=True, help="milliseconds")
    arguments = parser.parse_args()
    rtt = arguments.rtt / 1000
    server = await asyncio.start_server(
        lambda r, w: relay(r, w, arguments.to, rtt), "127.0.0.1", arguments.listen)
    stop = asyncio.Event()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set)
    print("listening", arguments.listen, flush=True)
    async with server:
        await stop.wait()


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
