"""Update news while typing: with an update address set, a person starts the program and types a row in
the Welcome card at once. The update page arrives a few seconds later beside the cards: the typing goes
on in the row, no keystroke is lost and the card keeps the focus. The person turns to the page and
Escape puts it away. At the next start the page comes again, and Ctrl+Q pressed in it quits the program;
the row typed before is in the card."""

import http.server
import os
import re
import threading

from journey import Journey, read_card, wait_until

WELCOME_CARD = "DE30DE30-0000-4000-8000-000000000008"
FIRST_ROW = "Press Return to add a task, Tab to move it in"
PAGE = "^Jobslate$"
WORDS = [f"word{n}" for n in range(1, 200)]

requests = []


class Portal(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        requests.append(self.path)
        body = b"<html><body><h1>News</h1><p>A new version is out.</p></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Portal)
threading.Thread(target=server.serve_forever, daemon=True).start()

with Journey() as j:
    card_path = os.path.join(j.sheets, "demo.qxsheet", f"{WELCOME_CARD}.qxcard")

    with j.step("a first start with the demo sheet, then the update address is set"):
        j.start_demo()
        j.term()
        j.set_defaults(portalAddress=f"http://127.0.0.1:{server.server_address[1]}/")

    with j.step("start and type a row in the Welcome card until the update page comes"):
        j.start()
        welcome = j.wait_window("^Welcome$", timeout=120)
        j.activate(welcome)
        j.click_text(f"^{FIRST_ROW}$")
        j.press("Return")
        typed = []
        for word in WORDS:
            j.type(word + " ")
            typed.append(word)
            if j.find_windows(PAGE):
                break
        assert j.find_windows(PAGE), f"no update page after typing {len(typed)} words; asked {requests}"
        assert requests and requests[0].startswith("/portal/portal.php?"), f"the portal was asked {requests}"

    with j.step("the typing goes on in the card, which keeps the focus"):
        for word in ["after", "the", "news"]:
            j.type(word + " ")
            typed.append(word)
        j.screenshot("typing past the page")
        typed_row = " ".join(typed)
        j.find_text(f"^{re.escape(typed_row)} $")
        active = j.active_window()
        assert active and active.title == "Welcome", f"the focus went to {active}"

    with j.step("turned to, the page goes with Escape"):
        j.activate(j.wait_window(PAGE))
        j.press("Escape")
        j.wait_no_window(PAGE)

    with j.step("at the next start the page comes again, and Ctrl+Q in it quits"):
        j.restart()
        page = j.wait_window(PAGE, timeout=120)
        j.activate(page)
        j.press("ctrl+q")
        j.wait_exit(timeout=60)

    with j.step("the typed row is in the card"):
        texts = [row.text.rstrip() for row in read_card(card_path).rows]
        assert typed_row in texts, f"the card's rows are {texts}"

server.shutdown()
