"""Work items shared out among threads that each keep a worker of their own."""

import threading

_END = object()


def run(items, threads, make_worker):
    """Calls worker(item) for every item, on `threads` threads that each make
    their worker (and so their buffers) with make_worker(). The first error
    stops the others and is raised."""
    items = iter(items)
    lock = threading.Lock()
    errors = []

    def loop():
        try:
            worker = make_worker()
            while not errors:
                with lock:
                    item = next(items, _END)
                if item is _END:
                    return
                worker(item)
        except BaseException as error:  # handed to the caller's thread
            errors.append(error)

    if threads == 1:
        loop()
    else:
        pool = [threading.Thread(target=loop, name="plovrin-%d" % k, daemon=True) for k in range(threads)]
        for thread in pool:
            thread.start()
        for thread in pool:
            thread.join()
    if errors:
        raise errors[0]
