#!/usr/bin/python3
"""The guests' web page in headless chromium, against a real vellora-server.

Each test starts vellora-server (headless, silent output, free ports on
127.0.0.1) over a small library of silent WAV files written here, and drives
the page the server serves with Selenium. Every wait is bounded and waits for
what the page shows; the server and the browsers are stopped at the end,
failures included.

usage: web_page_test.py BUILD-DIR [unittest arguments]
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import wave

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BUILD = None
WAIT_SECONDS = 20
HOSTILE = "<img src=x onerror=alert(1)>"
# Long enough to keep playing through a test; silence at 8 kHz keeps the files small.
LONG_SONGS = [("林间乐队", "晨光序曲"), ("The Lanterns", "Morning Tide"), ("小雨", "夜空的星"),
              ("Harbour Lights", "蓝色港湾"), ("阿木", "远方的路")]
LONG_SECONDS = 180
FILLER_SONGS = 12  # "练习曲 01".. : more than one page of search results


def write_wav(path, seconds):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(8000)
        out.writeframes(b"\x80" * (8000 * seconds))


def write_library(folder):
    for singer, title in LONG_SONGS:
        write_wav(os.path.join(folder, f"{singer} - {title}.wav"), LONG_SECONDS)
    for n in range(1, FILLER_SONGS + 1):
        write_wav(os.path.join(folder, f"练习乐团 - 练习曲 {n:02}.wav"), 1)


class Server:
    """A vellora-server on free ports; `restart` brings it back on the same ones."""

    def __init__(self, library, work):
        self.library = library
        self.data = os.path.join(work, "data")
        os.makedirs(self.data, exist_ok=True)
        self.log_path = os.path.join(work, "server.log")
        self.process = None
        self.port = 0
        self.web_port = 0

    def start(self):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [os.path.join(BUILD, "bin", "vellora-server"), "--headless", "--audio", "null",
                 "--port", str(self.port), "--library", self.library,
                 "--library-port", str(self.web_port), "--data-dir", self.data],
                stdout=log, stderr=subprocess.STDOUT)
        self.port = int(self.logged("listening"))
        self.web_port = int(self.logged("library"))
        self.logged("indexed")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def restart(self):
        self.stop()
        open(self.log_path, "wb").close()
        self.start()

    def logged(self, key):
        """The value of the log's first line "KEY<tab>VALUE"."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as log:
                for line in log.read().decode("gbk", "replace").splitlines():
                    if line.startswith(key + "\t"):
                        return line.split("\t", 1)[1]
            if self.process.poll() is not None:
                break
            time.sleep(0.1)
        with open(self.log_path, "rb") as log:
            raise AssertionError(f"the server never logged {key!r}:\n" + log.read().decode("gbk", "replace"))

    @property
    def url(self):
        return f"http://127.0.0.1:{self.web_port}/"

    def operator_key(self):
        with open(os.path.join(self.data, "operator.key"), encoding="utf-8") as f:
            return f.read().strip()

    def cli(self, *args):
        return subprocess.run([os.path.join(BUILD, "bin", "vellora-cli"), *args], check=True,
                              capture_output=True, text=True, timeout=WAIT_SECONDS).stdout

    def request_over_tcp(self, title, song_name):
        """Requests the library's song `song_name` under `title`, as a TCP client does."""
        found = self.cli("search", "--service", f"127.0.0.1:{self.web_port}", song_name)
        url = found.splitlines()[0].split("\t")[4]
        self.cli("request", "--server", f"127.0.0.1:{self.port}", title, url)

    def post(self, path, value, headers=None):
        """(status, JSON body) of a POST to the web API."""
        request = urllib.request.Request(self.url.rstrip("/") + path, data=json.dumps(value).encode(),
                                         headers={"Content-Type": "application/json", **(headers or {})})
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as reply:
                return reply.status, json.load(reply)
        except urllib.error.HTTPError as error:
            return error.code, json.load(error)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, what):
    """Waits until something listens on 127.0.0.1:`port`."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} did not listen on port {port}")


class Browser:
    """Headless chromium and the chromedriver that drives it, both reached on
    127.0.0.1 by number: a machine whose /etc/hosts has no "localhost" (a bare
    container) runs them too, where chromedriver's own start would not."""

    def __init__(self, width, height):
        self.profile = tempfile.mkdtemp(prefix="vellora-chromium-")
        devtools, control = free_port(), free_port()
        self.processes = [subprocess.Popen(
            ["/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
             "--disable-dev-shm-usage", f"--window-size={width},{height}",
             f"--remote-debugging-port={devtools}", "--remote-debugging-address=127.0.0.1",
             f"--user-data-dir={self.profile}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        wait_for_port(devtools, "chromium")
        self.processes.append(subprocess.Popen(["/usr/bin/chromedriver", f"--port={control}"],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for_port(control, "chromedriver")
        options = webdriver.ChromeOptions()
        options.debugger_address = f"127.0.0.1:{devtools}"
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{control}", options=options)

    def close(self):
        try:
            self.driver.quit()
        finally:
            for process in self.processes:
                process.terminate()
                process.wait(WAIT_SECONDS)
            shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """One browser window on the page; finds what a guest sees."""

    def __init__(self, driver):
        self.driver = driver

    def wait(self, condition, what):
        # The lists are drawn anew as events arrive: an element found a moment
        # ago may be gone, and the condition is asked again.
        return WebDriverWait(self.driver, WAIT_SECONDS,
                             ignored_exceptions=[StaleElementReferenceException]).until(
            lambda _: condition(), what)

    def text(self, element_id):
        return self.driver.find_element(By.ID, element_id).text

    def rows(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#queue li")

    def row_titles(self):
        return [row.find_element(By.CLASS_NAME, "title").text for row in self.rows()]

    def row(self, title):
        return next(row for row in self.rows() if row.find_element(By.CLASS_NAME, "title").text == title)

    def results(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#results li")

    def search(self, words):
        box = self.driver.find_element(By.ID, "search-input")
        box.clear()
        box.send_keys(words)
        self.driver.find_element(By.CSS_SELECTOR, "#search-form button").click()
        self.wait(lambda: self.text("search-status") == "" and self.results(), f"results for {words}")

    def request(self, title):
        """Searches for `title`, presses its 点歌 and returns the message the page shows."""
        self.search(title)
        result = next(r for r in self.results() if r.find_element(By.CLASS_NAME, "title").text == title)
        self.dismiss_toast()
        result.find_element(By.TAG_NAME, "button").click()
        return self.toast()

    def toast(self):
        return self.wait(lambda: self.text("toast"), "a message")

    def dismiss_toast(self):
        self.driver.execute_script("const t = document.getElementById('toast'); t.hidden = true; t.textContent = '';")

    def stored(self, key):
        return self.driver.execute_script("return localStorage.getItem(arguments[0]);", key)


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.library = tempfile.mkdtemp(prefix="vellora-web-library-")
        write_library(cls.library)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.library, ignore_errors=True)

    def setUp(self):
        work = tempfile.mkdtemp(prefix="vellora-web-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        self.server = Server(self.library, work)
        self.addCleanup(self.server.stop)
        self.server.start()

    def open_page(self, address=""):
        opened = Browser(1280, 900)
        self.addCleanup(opened.close)
        driver = opened.driver
        driver.get(self.server.url + address)
        page = Page(driver)
        page.wait(lambda: driver.execute_script("return document.readyState") == "complete", "the page")
        return page

    def test_a_request_plays_and_every_window_follows_it(self):
        guest, other = self.open_page(), self.open_page()
        self.assertEqual(guest.driver.title, "点歌台")
        self.assertEqual(guest.text("now-title"), "现在没有歌在播放")
        guest.driver.find_element(By.ID, "name").send_keys("小明")

        self.assertIn("晨光序曲", guest.request("晨光序曲"))
        for page in (guest, other):
            page.wait(lambda: page.text("now-title") == "晨光序曲", "the song playing")
            self.assertEqual(page.text("now-requester"), "点歌人：小明")
            page.wait(lambda: page.text("now-duration") == "03:00", "the song's length")
            page.wait(lambda: page.text("now-position") not in ("", "00:00"), "the position moving")
            self.assertEqual(page.row_titles(), ["晨光序曲"])
        self.assertIn("mine", guest.row("晨光序曲").get_attribute("class"))
        self.assertNotIn("mine", other.row("晨光序曲").get_attribute("class"))

        # A waiting row starts when the playing song ends: its estimate is the time left.
        self.assertIn("远方的路", other.request("远方的路"))
        guest.wait(lambda: guest.row_titles() == ["晨光序曲", "远方的路"], "the second row")
        self.assertEqual(guest.row("远方的路").find_element(By.CLASS_NAME, "state").text, "等待播放")
        self.assertIn(guest.row("远方的路").find_element(By.CLASS_NAME, "eta").text,
                      ("约 2 分钟后", "约 3 分钟后"))

        guest.driver.refresh()
        guest.wait(lambda: guest.text("now-title") == "晨光序曲", "the state after a reload")
        self.assertEqual(guest.driver.find_element(By.ID, "name").get_attribute("value"), "小明")
        self.assertEqual(guest.stored("vellora.name"), "小明")

    def test_search_goes_page_by_page(self):
        page = self.open_page()
        page.search("练习曲")
        titles = [r.find_element(By.CLASS_NAME, "title").text for r in page.results()]
        self.assertEqual(titles, [f"练习曲 {n:02}" for n in range(1, 11)])
        self.assertEqual(page.results()[0].find_element(By.CLASS_NAME, "duration").text, "00:01")
        self.assertFalse(page.driver.find_element(By.ID, "prev").is_enabled())
        page.driver.find_element(By.ID, "next").click()
        page.wait(lambda: page.text("page") == "第 2 页" and len(page.results()) == 2, "page 2")
        self.assertFalse(page.driver.find_element(By.ID, "next").is_enabled())
        page.driver.find_element(By.ID, "prev").click()
        page.wait(lambda: page.text("page") == "第 1 页" and len(page.results()) == 10, "page 1")

    def test_titles_and_names_from_anyone_show_as_text(self):
        page = self.open_page()
        page.driver.execute_script("window.alerts = 0; window.alert = () => { window.alerts += 1; };")
        self.server.request_over_tcp(HOSTILE, "晨光序曲")
        name = "<b onmouseover=alert(2)>阿强</b>"
        page.driver.find_element(By.ID, "name").send_keys(name)
        page.request("蓝色港湾")

        page.wait(lambda: page.row_titles() == [HOSTILE, "蓝色港湾"], "both rows")
        self.assertEqual(page.text("now-title"), HOSTILE)
        self.assertEqual(page.row("蓝色港湾").find_element(By.CLASS_NAME, "who").text, name)
        main = page.driver.find_element(By.TAG_NAME, "main")
        # The page's own pictures are covers from the library; nothing else.
        self.assertEqual(main.find_elements(By.CSS_SELECTOR, "img:not(#now-cover):not(.cover), b"), [])
        for img in main.find_elements(By.TAG_NAME, "img"):
            src = img.get_attribute("src") or ""
            self.assertTrue(src == "" or "/music/pic/" in src, src)
        self.assertEqual(page.driver.execute_script("return window.alerts;"), 0)
        with self.assertRaises(NoAlertPresentException):
            page.driver.switch_to.alert.text

    def test_a_fourth_waiting_request_is_refused_with_the_servers_words(self):
        self.server.request_over_tcp("别人的歌", "晨光序曲")
        page = self.open_page()
        page.wait(lambda: page.text("now-title") == "别人的歌", "the other song playing")
        for title in ("Morning Tide", "夜空的星", "蓝色港湾"):
            self.assertIn(title, page.request(title))
        page.wait(lambda: len(page.rows()) == 4, "three waiting rows")

        refusal = page.request("远方的路")
        # The same request again, from the same guest, outside the page: the server's own words.
        status, body = page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('/api/search?q=' + encodeURIComponent('远方的路')).then(r => r.json())
              .then(found => fetch('/api/requests', {method: 'POST',
                  body: JSON.stringify({song: found.songs[0].id, name: ''})}))
              .then(r => r.json().then(body => done([r.status, body])));""")
        self.assertEqual(status, 429)
        self.assertEqual(refusal, body["error"])
        self.assertIn("error", page.driver.find_element(By.ID, "toast").get_attribute("class"))
        self.assertEqual(len(page.rows()), 4)
        self.assertTrue(all("mine" in row.get_attribute("class") for row in page.rows()[1:]))

    def test_the_operator_skips_and_removes_and_a_wrong_key_is_refused(self):
        for title, song in (("第一首", "晨光序曲"), ("第二首", "Morning Tide"), ("第三首", "夜空的星")):
            self.server.request_over_tcp(title, song)
        guest = self.open_page()
        guest.wait(lambda: len(guest.rows()) == 3, "three rows")
        self.assertEqual(guest.driver.find_elements(By.CSS_SELECTOR, "#queue button"), [])
        for path in ("/api/skip", "/api/remove"):
            status, body = self.server.post(path, {"id": 1})
            self.assertEqual((status, bool(body.get("error"))), (403, True), path)

        key = self.server.operator_key()
        operator = self.open_page(f"#key={key}")
        self.assertNotIn(key, operator.driver.current_url)
        self.assertEqual(operator.stored("vellora.operatorKey"), key)
        operator.wait(lambda: operator.text("now-title") == "第一首", "the first song playing")
        operator.row("第一首").find_element(By.XPATH, ".//button[text()='切歌']").click()
        operator.wait(lambda: operator.text("now-title") == "第二首", "the second song after the skip")
        operator.row("第三首").find_element(By.XPATH, ".//button[text()='删除']").click()
        for page in (operator, guest):
            page.wait(lambda: page.row_titles() == ["第二首"], "the third row gone")

        wrong = self.open_page("#key=wrong")
        wrong.wait(lambda: wrong.row_titles() == ["第二首"], "the row")
        wrong.row("第二首").find_element(By.XPATH, ".//button[text()='删除']").click()
        self.assertIn("密钥", wrong.toast())
        wrong.wait(lambda: wrong.driver.find_elements(By.CSS_SELECTOR, "#queue button") == [],
                   "the buttons gone with the key")
        self.assertIsNone(wrong.stored("vellora.operatorKey"))
        self.assertEqual(wrong.row_titles(), ["第二首"])

    def test_the_page_says_when_the_server_is_gone_and_recovers(self):
        page = self.open_page()
        self.server.stop()
        page.wait(lambda: page.driver.find_element(By.ID, "offline").is_displayed(), "the banner")
        self.assertEqual(page.text("offline"), "与点歌台的连接已断开，正在重连…")
        self.server.restart()
        self.server.request_over_tcp("回来了", "晨光序曲")
        page.wait(lambda: page.text("now-title") == "回来了", "the new state")
        page.wait(lambda: not page.driver.find_element(By.ID, "offline").is_displayed(), "the banner gone")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv.pop(1))
    for tool in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.path.exists(tool):
            sys.exit(f"{tool} is missing: scripts/install-deps installs it")
    unittest.main(verbosity=2)
