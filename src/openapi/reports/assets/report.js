// Behaviour of the coverage page. It only toggles classes and attributes on
// the markup the report wrote and sets text through textContent; it never
// turns a string into markup.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var body = document.body;
  var searchInput = document.getElementById('search-input');
  var searchBar = searchInput ? searchInput.closest('.search-bar') : null;
  var clearButton = document.querySelector('.clear-btn');
  var chips = Array.prototype.slice.call(document.querySelectorAll('.filter-chip'));
  var emptyBox = document.getElementById('empty-state');
  var emptyTitle = document.getElementById('empty-state-title');
  var emptyMessage = document.getElementById('empty-state-msg');

  // Every row with its search text (in lower case once, not per keystroke),
  // its checkbox and whether the search hides it, and every group with its
  // rows. Visibility is then decided from these records and the chips'
  // state, without reading the page back.
  var rows = Array.prototype.slice.call(document.querySelectorAll('.accordion')).map(function (element) {
    var operation = element.querySelector('.operation[data-search]');
    return {
      element: element,
      text: operation ? operation.getAttribute('data-search').toLowerCase() : '',
      toggle: element.querySelector(':scope > input[type="checkbox"]'),
      covered: element.getAttribute('data-covered') || '',
      deprecated: element.getAttribute('data-deprecated') === 'true',
      searchHidden: element.hasAttribute('data-search-hide')
    };
  });
  var groups = [];
  var groupOf = new Map();
  Array.prototype.forEach.call(document.querySelectorAll('details.group'), function (element) {
    var group = { element: element, rows: [], empty: element.hasAttribute('data-empty') };
    groups.push(group);
    groupOf.set(element, group);
  });
  rows.forEach(function (row) {
    var group = groupOf.get(row.element.closest('details.group'));
    if (group) group.rows.push(row);
  });

  function openTarget(id) {
    var target = id ? document.getElementById(id) : null;
    for (var node = target; node && node !== body; node = node.parentElement) {
      if (node.tagName === 'DETAILS') node.open = true;
      if (node.classList.contains('accordion')) {
        var toggle = node.querySelector(':scope > input[type="checkbox"]');
        if (toggle) toggle.checked = true;
      }
    }
  }

  function fragmentId() {
    var id = location.hash.slice(1);
    try { id = decodeURIComponent(id); } catch (error) { /* keep it as written */ }
    return id;
  }

  function openGroupFromHash() {
    if (location.hash.indexOf('#group-') !== 0) return;
    var group = document.getElementById(fragmentId());
    if (group && group.tagName === 'DETAILS') group.open = true;
  }
  openGroupFromHash();
  window.addEventListener('hashchange', openGroupFromHash);

  // Relative age of the generation time.
  function ago(seconds) {
    function unit(value, name) {
      var n = Math.round(value);
      return n === 1 ? '1 ' + name + ' ago' : n + ' ' + name + 's ago';
    }
    if (seconds < 45) return 'just now';
    if (seconds < 3600) return unit(seconds / 60, 'minute');
    if (seconds < 86400) return unit(seconds / 3600, 'hour');
    if (seconds < 86400 * 30) return unit(seconds / 86400, 'day');
    if (seconds < 86400 * 365) return unit(seconds / (86400 * 30), 'month');
    return unit(seconds / (86400 * 365), 'year');
  }
  Array.prototype.forEach.call(document.querySelectorAll('.time[data-iso]'), function (element) {
    var at = Date.parse(element.getAttribute('data-iso'));
    var rel = element.querySelector('.rel');
    if (!isNaN(at) && rel) rel.textContent = ago((Date.now() - at) / 1000);
  });

  // Visibility: search, state filters, deprecated rows. `shown` mirrors the
  // body's data-show-* attributes.
  var shown = {};

  function rowVisible(row) {
    if (row.searchHidden || !shown[row.covered]) return false;
    return !(row.deprecated && !shown.deprecated);
  }

  function anyChipOn() {
    return chips.some(function (chip) { return chip.classList.contains('on'); });
  }

  function updateGroupsAndEmptyState() {
    var anyVisible = false;
    groups.forEach(function (group) {
      var empty = !group.rows.some(rowVisible);
      anyVisible = anyVisible || !empty;
      if (empty !== group.empty) {
        group.empty = empty;
        group.element.toggleAttribute('data-empty', empty);
      }
    });
    if (!anyVisible) anyVisible = rows.some(rowVisible);
    if (!emptyBox) return;
    if (rows.length === 0 || anyVisible) {
      emptyBox.style.display = 'none';
      return;
    }
    var filtering = anyChipOn();
    emptyTitle.textContent = filtering ? 'No operations match' : 'Nothing to show';
    emptyMessage.textContent = filtering ? 'Try clearing the search or enabling more filters.'
                                         : 'Turn on at least one filter to see operations.';
    emptyBox.style.display = '';
  }

  function applySearch() {
    var query = searchInput ? searchInput.value.trim().toLowerCase() : '';
    if (searchBar) searchBar.classList.toggle('has-value', query !== '');
    rows.forEach(function (row) {
      var hidden = query !== '' && row.text.indexOf(query) === -1;
      if (hidden !== row.searchHidden) {
        row.searchHidden = hidden;
        row.element.toggleAttribute('data-search-hide', hidden);
      }
    });
    updateGroupsAndEmptyState();
  }

  var searchTimer = null;
  if (searchInput) {
    searchInput.addEventListener('input', function () {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(applySearch, 150);
    });
  }
  if (clearButton && searchInput) {
    clearButton.addEventListener('click', function () {
      clearTimeout(searchTimer);
      searchInput.value = '';
      applySearch();
      searchInput.focus();
    });
  }

  function syncBodyWithChips() {
    shown = {};
    ['covered', 'partial', 'uncovered', 'deprecated'].forEach(function (name) {
      shown[name] = body.hasAttribute('data-show-' + name);
    });
    chips.forEach(function (chip) {
      var on = chip.classList.contains('on');
      var name = chip.getAttribute('data-filter');
      chip.setAttribute('aria-pressed', on ? 'true' : 'false');
      body.toggleAttribute('data-show-' + name, on);
      shown[name] = on;
    });
  }

  function writeFilterToAddress() {
    var on = chips.filter(function (chip) { return chip.classList.contains('on'); })
                  .map(function (chip) { return chip.getAttribute('data-filter'); });
    var isDefault = chips.every(function (chip) {
      var name = chip.getAttribute('data-filter');
      var expected = name === 'covered' || name === 'partial' || name === 'uncovered';
      return chip.classList.contains('on') === expected;
    });
    var params = new URLSearchParams(location.search);
    params.delete('filter');
    var search = params.toString();
    if (!isDefault) search = (search ? search + '&' : '') + 'filter=' + on.join(',');
    try {
      history.replaceState(history.state, '', location.pathname + (search ? '?' + search : '') + location.hash);
    } catch (error) { /* some file: addresses refuse it; the filter still applies */ }
  }

  var requested = new URLSearchParams(location.search).get('filter');
  if (requested !== null) {
    var names = requested.split(',').map(function (name) { return name.trim(); });
    chips.forEach(function (chip) {
      chip.classList.toggle('on', names.indexOf(chip.getAttribute('data-filter')) !== -1);
    });
  }
  syncBodyWithChips();

  // The address is written after the next frame: replacing it can take
  // longer than filtering a large page, and the rows should not wait for it.
  var addressTimer = null;
  chips.forEach(function (chip) {
    chip.addEventListener('click', function () {
      chip.classList.toggle('on');
      syncBodyWithChips();
      updateGroupsAndEmptyState();
      clearTimeout(addressTimer);
      requestAnimationFrame(function () { addressTimer = setTimeout(writeFilterToAddress, 0); });
    });
  });

  var expanded = false;
  var toggleAll = document.getElementById('toggle-all');
  if (toggleAll) {
    toggleAll.addEventListener('click', function () {
      expanded = !expanded;
      rows.forEach(function (row) { if (row.toggle) row.toggle.checked = expanded; });
      var text = document.getElementById('toggle-text');
      if (text) text.textContent = expanded ? 'Collapse all' : 'Expand all';
      var icon = document.getElementById('toggle-icon');
      if (icon) icon.classList.toggle('rotated');
    });
  }

  function copyValue(button) {
    var value = button.getAttribute('data-value') || '';
    var done = function () {
      button.classList.add('copied');
      setTimeout(function () { button.classList.remove('copied'); }, 1500);
    };
    var failed = function (error) { console.error('Failed to copy:', error); };
    if (!navigator.clipboard || !navigator.clipboard.writeText) {
      failed(new Error('Clipboard unavailable'));
      return;
    }
    navigator.clipboard.writeText(value).then(done, failed);
  }

  function toggleSuggestion(button) {
    var container = button.closest('.suggestion-value-container');
    if (!container) return;
    var cut = container.querySelector('.suggestion-value-wrapper');
    var full = container.querySelector('.suggestion-value-full');
    if (!cut || !full) return;
    var open = button.classList.toggle('expanded');
    cut.style.display = open ? 'none' : '';
    full.style.display = open ? '' : 'none';
    for (var node = button.firstChild; node; node = node.nextSibling) {
      if (node.nodeType === Node.TEXT_NODE) {
        node.nodeValue = open ? 'Show less' : 'Show more';
        break;
      }
    }
  }

  document.addEventListener('click', function (event) {
    var target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    var link = target.closest('.ref-link');
    if (link) {
      var href = link.getAttribute('href') || '';
      if (href.charAt(0) === '#' && href.length > 1) openTarget(href.slice(1));
      return;
    }
    var copy = target.closest('.suggestion-copy');
    if (copy) {
      copyValue(copy);
      return;
    }
    var expand = target.closest('.suggestion-expand');
    if (expand) toggleSuggestion(expand);
  });

  // Cell tooltips, made on first hover rather than written into the page.
  document.addEventListener('mouseover', function (event) {
    var target = event.target instanceof Element ? event.target : null;
    var cell = target ? target.closest('.sv-row .cell') : null;
    if (!cell || cell.hasAttribute('data-tip') || cell.classList.contains('empty')) return;
    var kind = cell.classList.contains('v') ? 'Valid' : 'Invalid';
    var tip = null;
    if (cell.classList.contains('hit')) {
      var count = cell.textContent.trim();
      tip = kind + ' hit - ' + count + ' ' + (count === '1' ? 'time' : 'times');
    } else if (cell.classList.contains('miss')) {
      tip = kind + ' never tested';
    } else if (cell.classList.contains('nc')) {
      tip = 'Not checked - the validator never evaluates this keyword';
    } else if (cell.classList.contains('na')) {
      tip = kind + ' not applicable for this keyword';
    }
    if (tip !== null) cell.setAttribute('data-tip', tip);
  });

  applySearch();
});
