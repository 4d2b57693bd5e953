"""A link of a given speed shared by every connection through it: a TCP relay on 127.0.0.1 in
front of a server, whose connections all draw their bytes towards the client from one token
bucket. Five connections through it get a fifth of the link each; one connection gets it all,
as on a real line of that speed. TLS passes through untouched, so the server's certificate and
authority still hold. The requests towards the server are small and are not limited."""

import asyncio
import socket
import threading
import time

CHUNK = 16384


class TokenBucket:
    """`rate` bytes a second for all takers together, with a burst of `burst` bytes; the first
    in line is served first, so that no connection starves another."""

    def __init__(self, rate, burst):
        self.rate, self.burst = float(rate), float(burst)
        self.tokens, self.stamp = float(burst), time.monotonic()
        self.lock = asyncio.Lock()

    async def take(self, amount):
        async with self.lock:
            while True:
                now = time.monotonic()
                self.tokens = min(self.burst, self.tokens + (now - self.stamp) * self.rate)
                self.stamp = now
                if self.tokens >= amount:
                    self.tokens -= amount
                    return
                await asyncio.sleep((amount - self.tokens) / self.rate)


class SharedLink:
    """Listens on 127.0.0.1 and a free port (`port`) until stop(); every connection is relayed
    to 127.0.0.1:`target`."""

    def __init__(self, target, rate):
        self.target, self.rate = target, rate
        self.bytes_down = 0
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        # A few chunks' burst: the link never runs ahead of its speed by more than that.
        self.bucket = TokenBucket(self.rate, 4 * CHUNK)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        self.port = listener.getsockname()[1]
        self.server = self.loop.run_until_complete(
            asyncio.start_server(self._relay, sock=listener))
        ready.set()
        self.loop.run_forever()

    async def _pipe(self, reader, writer, limited):
        try:
            while True:
                data = await reader.read(CHUNK)
                if not data:
                    break
                if limited:
                    await self.bucket.take(len(data))
                    self.bytes_down += len(data)
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                writer.close()
            except OSError:
                pass

    async def _relay(self, client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1",
                                                                         self.target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pipe(client_reader, server_writer, False),
                             self._pipe(server_reader, client_writer, True))

    def stop(self):
        def close():
            self.server.close()
            self.loop.stop()
        self.loop.call_soon_threadsafe(close)
        self.thread.join()
